| 32-bit multiply, divide and modulo for C code on the 68000, which has only
| 16-bit MULU, MULS, DIVU and DIVS. gcc calls these five helpers by name for
| the 32-bit *, / and % of int and long; link this file in place of libgcc,
| whose helpers are built for the 68020 and branch with BSR.L (an address
| error on the 68000).
|
|   m68k-linux-gnu-as -m68000 -o muldiv.o muldiv.s
|   m68k-linux-gnu-ld -r -d -T korvo.ld -o merged.o main.o muldiv.o
|
| The calling convention is gcc's: the arguments are longwords on the stack
| (the first at 4(%sp)), the result comes back in %d0, and %d0-%d1/%a0-%a1
| may be changed. C leaves a division by zero undefined; here the unsigned
| quotient of anything by 0 is 0xFFFFFFFF and the remainder the dividend.
| So __udivsi3(x, 0) = 0xFFFFFFFF, __umodsi3(x, 0) = x and __modsi3(x, 0) = x,
| and __divsi3(x, 0), that quotient negated once for a negative x, is -1 for
| x >= 0 and 1 for x < 0.

	.text
	.even

| __mulsi3(a, b) = a * b modulo 2^32, from three 16 x 16 products:
| a.lo * b.lo + ((a.hi * b.lo + a.lo * b.hi) << 16).
	.globl	__mulsi3
__mulsi3:
	move.l	%d2,-(%sp)
	movem.l	8(%sp),%d0-%d1	| %d0 = a, %d1 = b
	move.w	%d0,%d2
	mulu.w	%d1,%d2		| a.lo * b.lo
	swap	%d0
	mulu.w	%d1,%d0		| a.hi * b.lo
	swap	%d1
	mulu.w	10(%sp),%d1	| b.hi * a.lo
	add.w	%d1,%d0
	swap	%d0
	clr.w	%d0
	add.l	%d2,%d0
	move.l	(%sp)+,%d2
	rts

| __udivsi3(a, b) = a / b and __umodsi3(a, b) = a % b, unsigned.
	.globl	__udivsi3
__udivsi3:
	movem.l	4(%sp),%d0-%d1
	bra.s	udivmod

	.globl	__umodsi3
__umodsi3:
	movem.l	4(%sp),%d0-%d1
	bsr.s	udivmod
	move.l	%d1,%d0
	rts

| __divsi3(a, b) = a / b, signed, rounded toward zero: the quotient of the
| magnitudes, negated once for each negative operand.
	.globl	__divsi3
__divsi3:
	movem.l	4(%sp),%d0-%d1
	bsr.s	magnitudes
	bsr.s	udivmod
	tst.b	4(%sp)
	bpl.s	1f
	neg.l	%d0
1:	tst.b	8(%sp)
	bpl.s	2f
	neg.l	%d0
2:	rts

| __modsi3(a, b) = a % b, signed: the remainder has the sign of a.
	.globl	__modsi3
__modsi3:
	movem.l	4(%sp),%d0-%d1
	bsr.s	magnitudes
	bsr.s	udivmod
	move.l	%d1,%d0
	tst.b	4(%sp)
	bpl.s	1f
	neg.l	%d0
1:	rts

| %d0 = |%d0|, %d1 = |%d1| (0x80000000 stays, as the unsigned 2^31).
magnitudes:
	tst.l	%d0
	bpl.s	1f
	neg.l	%d0
1:	tst.l	%d1
	bpl.s	2f
	neg.l	%d1
2:	rts

| Unsigned %d0 / %d1: quotient in %d0, remainder in %d1. Shifts the dividend
| through the remainder one bit at a time, 32 times; where the remainder
| reaches the divisor, the divisor is subtracted and a quotient bit is set in
| the place the shift freed. Before the k-th shift the remainder holds at
| most k - 1 bits, so it never carries out of 32.
udivmod:
	movem.l	%d2-%d3,-(%sp)
	moveq	#0,%d2		| the remainder
	moveq	#31,%d3
1:	add.l	%d0,%d0
	addx.l	%d2,%d2
	cmp.l	%d1,%d2
	bcs.s	2f
	sub.l	%d1,%d2
	addq.l	#1,%d0
2:	dbra	%d3,1b
	move.l	%d2,%d1
	movem.l	(%sp)+,%d2-%d3
	rts

| The helpers need no executable stack.
	.section .note.GNU-stack,"",%progbits
