* A small calculator program in Motorola syntax, for GNU as in MRI mode; the
* same program as the bundled hunk object ../hello.o: it pushes the address
* of its message and calls a print routine, which in this example only
* returns.
*
*   m68k-linux-gnu-as -m68000 -M -o hello.o hello.s
*   objpack hello.o hello.92p hello

	section	.text
	xdef	start
	xdef	print

start	move.l	#msg,-(sp)	; an absolute address: a relocation entry
	jsr	print		; likewise
	addq.l	#4,sp
	rts
msg	dc.b	'Hello!',0
	even
print	rts
	ds.w	1		; a whole number of longwords, as in the hunk object
	end
