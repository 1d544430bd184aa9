/* Merges the sections of 68000 ELF objects into the one .text section that
   OBJPACK and COREPUT take, keeping the relocations (-r):

     m68k-linux-gnu-ld -r -d -T korvo.ld -o merged.o main.o muldiv.o

   The program starts at its first byte. gcc at -O2 and -Os puts main into
   .text.startup, so that comes first; then the code of every object in
   command-line order, then constants, initialised data and zeroed data
   (.bss and common symbols, which -d gives their space here), all of which
   the calculator loads as one block. The unwind tables of -fexceptions,
   -fasynchronous-unwind-tables and C++ (.eh_frame, .gcc_except_table) have
   no use on the calculator and are dropped. */
SECTIONS
{
  .text :
  {
    *(.text.startup .text.startup.*)
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
    *(.bss .bss.*)
    *(COMMON)
  }
  /DISCARD/ :
  {
    *(.eh_frame)
    *(.gcc_except_table .gcc_except_table.*)
  }
}
