/* A small calculator program in C for the 68000: it works out a few sums
   with 32-bit multiply, divide and modulo, picks words through a switch
   table and a table of string pointers, and keeps its results in static
   data. Built and packed with the linker script and the helpers in
   toolchain/:

     m68k-linux-gnu-gcc -m68000 -Os -fno-pic -ffreestanding -c sums.c
     m68k-linux-gnu-as -m68000 -o muldiv.o ../../toolchain/muldiv.s
     m68k-linux-gnu-ld -r -d -T ../../toolchain/korvo.ld -o merged.o sums.o muldiv.o
     objpack merged.o sums.92p sums

   It calls nothing of the calculator, so that it runs anywhere. */

/* Initialised data the program reads at run time (.data). */
long scale = 1000003;
unsigned long seed = 0x9E3779B9UL;
int rounds = 9;

/* Zeroed data (.bss): what the program leaves behind. */
long totals[4];
unsigned long mixed;
const char *last_word;

/* String literals and a table of pointers to them (.rodata, each pointer a
   relocation entry). */
static const char *const words[] = {"zero", "one", "two", "three", "four", "five"};

/* A dense switch with different work in each case: gcc makes a jump table
   of it, addressed relative to the program counter. */
static long step(int n, long x) {
    switch (n) {
    case 0: return x + 3;
    case 1: return x * 5;
    case 2: return x - 92;
    case 3: return x ^ 0x6535;
    case 4: return x / 7;
    case 5: return -x;
    case 6: return x << 3;
    default: return x % 1001;
    }
}

static const char *word(int n) {
    switch (n % 8) {
    case 0: return words[0];
    case 1: return words[1];
    case 2: return words[2];
    case 3: return words[3];
    case 4: return words[4];
    case 5: return words[5];
    case 6: return "six";
    default: return "many";
    }
}

int main(void) {
    long sum = 0;
    for (int i = 0; i < rounds; i++) {
        long x = step(i, scale * (i - 4));           /* signed multiply */
        totals[i % 4] += x / (i + 3) + x % 97;       /* signed divide and modulo */
        seed = seed * 1103515245UL + 12345UL;        /* unsigned multiply */
        mixed ^= seed / (unsigned long)(i + 7) + seed % 1000UL; /* unsigned */
        last_word = word(i);
        sum += last_word[0];
    }
    return (int)(sum + totals[0] % 1000);
}
