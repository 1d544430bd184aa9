; A small calculator program for vasm's Motorola syntax module; the same
; program as the bundled hunk object ../hello.o: it pushes the address of its
; message and calls a print routine, which in this example only returns.
;
;   vasmm68k_mot -m68000 -Fhunk -o hello.o hello.s       (an object)
;   vasmm68k_mot -m68000 -Fhunkexe -o hello hello.s      (a load file)
;   objpack hello.o hello.92p hello
;
; Both outputs pack to the same program file. vasm writes the relocations of
; a code hunk under 64 KiB as HUNK_RELOC32SHORT (16-bit words), and the old
; HUNK_RELOC32 with -kick1hunks; OBJPACK reads either.

	section	code,code
start:	move.l	#msg,-(sp)	; an absolute address: a relocation entry
	jsr	print		; likewise
	addq.l	#4,sp
	rts
msg:	dc.b	'Hello!',0
	even
print:	rts
	ds.w	1		; a whole number of longwords
