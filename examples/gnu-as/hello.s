| A small calculator program in GNU as syntax, the same program as the
| bundled hunk object ../hello.o: it pushes the address of its message and
| calls a print routine, which in this example only returns.
|
|   m68k-linux-gnu-as -m68000 -o hello.o hello.s
|   objpack hello.o hello.92p hello
	.text
	.globl	start
start:	move.l	#msg,-(%sp)	| an absolute address: a relocation entry
	jsr	print		| likewise
	addq.l	#4,%sp
	rts
msg:	.asciz	"Hello!"
	.even
	.globl	print
print:	rts
	.balign	4		| a whole number of longwords, as in the hunk object
