/*
 * The smallest program that shows the handheld's own interfaces working
 * the way the full program will use them: a 320x240 picture in the
 * display's 8-bit palette mode, and one button read from the stick and
 * button lines. It runs under the firmware's Linux 2.4 kernel as it is:
 *
 *  - static, no C library, no compiler runtime: nothing it links can carry
 *    an instruction the ARM920T (ARMv4T) lacks or a system call the kernel
 *    does not have;
 *  - every system call is made with the kernel's own (pre-EABI) convention,
 *    the call number in the swi instruction, which is all a 2.4 kernel
 *    understands;
 *  - one thread, so nothing needs futexes.
 *
 * It touches a device only when told to. Paths come from the command line;
 * with --scratch every path must be a plain file (the tests point them at
 * scratch files); without it the program first makes sure it is on the
 * handheld (its menu program exists and the processor is an ARM920T) and
 * refuses otherwise, so it never opens a desktop's /dev/mem.
 *
 *   ravlox-probe --fb PATH --mem PATH [--scratch] [--wait TENTHS]
 *
 * --fb    the display memory (/dev/fb0 on the handheld): 320x240 bytes are
 *         mapped and drawn.
 * --mem   physical memory (/dev/mem): the 64 KB register block at
 *         0xC0000000 is mapped for the display mode, the palette and the
 *         button lines.
 * --wait  how long to wait for a button, in tenths of a second (300).
 *
 * It sets 8-bit mode and the palette, draws 256 blocks (one per palette
 * entry), waits until no button is held (the one that started it may still
 * be down), then waits for a press, prints its number (the numbering the
 * device's SDL joystick uses: stick 0-7, START 8, SELECT 9, L 10, R 11,
 * A 12, B 13, X 14, Y 15, VOL+ 16, VOL- 17, stick press 18), puts the
 * display mode back and exits with 0; 1 when no button came in time, 2 for
 * a wrong command line, 3 when it refuses to touch the paths, 4 when a
 * path cannot be opened or mapped.
 */

typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;

/* The pre-EABI ARM Linux system call numbers (0x900000 + n). */
enum {
    SYS_exit = 1,
    SYS_read = 3,
    SYS_write = 4,
    SYS_open = 5,
    SYS_close = 6,
    SYS_nanosleep = 162,
    SYS_mmap2 = 192,
    SYS_fstat64 = 197,
};

#define O_RDONLY 0
#define O_RDWR 2
#define PROT_READ 1
#define PROT_WRITE 2
#define MAP_SHARED 1
#define S_IFMT 0170000
#define S_IFREG 0100000

/* The call number is part of the instruction, so each call site names a
 * constant; up to six arguments in r0-r5, the result (or -errno) in r0. */
#define SYSCALL6(nr, a, b, c, d, e, f)                                         \
    ({                                                                         \
        register long r0_ asm("r0") = (long)(a);                               \
        register long r1_ asm("r1") = (long)(b);                               \
        register long r2_ asm("r2") = (long)(c);                               \
        register long r3_ asm("r3") = (long)(d);                               \
        register long r4_ asm("r4") = (long)(e);                               \
        register long r5_ asm("r5") = (long)(f);                               \
        asm volatile("swi %[n]"                                                \
                     : "+r"(r0_)                                               \
                     : [n] "i"(0x900000 + (nr)), "r"(r1_), "r"(r2_), "r"(r3_), \
                       "r"(r4_), "r"(r5_)                                      \
                     : "memory");                                              \
        r0_;                                                                   \
    })
#define SYSCALL3(nr, a, b, c) SYSCALL6(nr, a, b, c, 0, 0, 0)

/* Physical address of the system-on-chip's register block, and the
 * registers used here (16-bit, offsets into the block). */
#define REGISTERS_PHYSICAL 0xC0000000u
#define REGISTERS_SIZE 0x10000u
#define REG_GPIO_C 0x1184u       /* START..Y, active low */
#define REG_GPIO_D 0x1186u       /* VOL-, VOL+, stick press, active low */
#define REG_GPIO_M 0x1198u       /* the eight stick switches, active low */
#define REG_RGB_CONTROL 0x28DAu  /* RGB layer: format and enables */
#define REG_RGB_STRIDE 0x290Cu   /* RGB layer: bytes per line */
#define REG_PALETTE_INDEX 0x2958u
#define REG_PALETTE_DATA 0x295Au
#define RGB_CONTROL_8BIT 0x02ABu /* 8 bits per pixel through the palette */

#define WIDTH 320
#define HEIGHT 240

static long sys_write(int fd, const void *buffer, u32 length)
{
    return SYSCALL3(SYS_write, fd, buffer, length);
}

static u32 text_length(const char *text)
{
    u32 n = 0;
    while (text[n])
        n++;
    return n;
}

static void say(const char *text) { sys_write(1, text, text_length(text)); }
static void complain(const char *text) { sys_write(2, text, text_length(text)); }

/* Small numbers only (button numbers, error codes): no division needed. */
static void say_number(u32 value)
{
    char digits[4];
    int n = 0;
    u32 hundreds = 0, tens = 0;
    while (value >= 100) {
        value -= 100;
        hundreds++;
    }
    while (value >= 10) {
        value -= 10;
        tens++;
    }
    if (hundreds)
        digits[n++] = (char)('0' + hundreds);
    if (hundreds || tens)
        digits[n++] = (char)('0' + tens);
    digits[n++] = (char)('0' + value);
    digits[n] = 0;
    say(digits);
}

static __attribute__((noreturn)) void sys_exit(int status)
{
    for (;;)
        SYSCALL3(SYS_exit, status, 0, 0);
}

static int same_text(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

static int contains(const char *text, u32 length, const char *word)
{
    u32 w = text_length(word);
    for (u32 i = 0; i + w <= length; i++) {
        u32 j = 0;
        while (j < w && text[i + j] == word[j])
            j++;
        if (j == w)
            return 1;
    }
    return 0;
}

static int parse_number(const char *text, u32 *value)
{
    u32 v = 0;
    if (!*text)
        return 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9' || v > 100000)
            return 0;
        v = v * 10 + (u32)(*text - '0');
    }
    *value = v;
    return 1;
}

/* Only on the handheld may real device paths be opened: its menu program
 * is there and the processor says it is an ARM920T. Anywhere else (a
 * desktop under an ARM user-mode emulator reads the desktop's own
 * /proc/cpuinfo) the answer is no. */
static int on_the_handheld(void)
{
    static char info[2048];
    long fd = SYSCALL3(SYS_open, "/usr/gp2x/gp2xmenu", O_RDONLY, 0);
    if (fd < 0)
        return 0;
    SYSCALL3(SYS_close, fd, 0, 0);
    fd = SYSCALL3(SYS_open, "/proc/cpuinfo", O_RDONLY, 0);
    if (fd < 0)
        return 0;
    long got = SYSCALL3(SYS_read, fd, info, sizeof info);
    SYSCALL3(SYS_close, fd, 0, 0);
    return got > 0 && contains(info, (u32)got, "920T");
}

static int is_plain_file(long fd)
{
    /* struct stat64 of the pre-EABI layout: st_mode is the word at 16. */
    static u32 status[32];
    if (SYSCALL3(SYS_fstat64, fd, status, 0) < 0)
        return 0;
    return (status[4] & S_IFMT) == S_IFREG;
}

static void *map_shared(const char *path, u32 size, u32 physical, int scratch)
{
    long fd = SYSCALL3(SYS_open, path, O_RDWR, 0);
    if (fd < 0) {
        complain("probe: cannot open ");
        complain(path);
        complain("\n");
        sys_exit(4);
    }
    if (scratch && !is_plain_file(fd)) {
        complain("probe: --scratch given but ");
        complain(path);
        complain(" is not a plain file; refusing\n");
        sys_exit(3);
    }
    /* mmap2 takes the offset in 4 KB pages. */
    long address = SYSCALL6(SYS_mmap2, 0, size, PROT_READ | PROT_WRITE,
                            MAP_SHARED, fd, physical >> 12);
    if (address < 0 && address > -4096) {
        complain("probe: cannot map ");
        complain(path);
        complain("\n");
        sys_exit(4);
    }
    return (void *)address;
}

static volatile u16 *registers;

static u16 read_register(u32 offset) { return registers[offset >> 1]; }
static void write_register(u32 offset, u16 value) { registers[offset >> 1] = value; }

/* Palette entry i: red from bits 0-2, green from bits 3-5, blue from bits
 * 6-7, so every entry is a different colour. Each entry is two words: green
 * and blue, then red; the index register steps on by itself. */
static void set_palette(void)
{
    write_register(REG_PALETTE_INDEX, 0);
    for (u32 i = 0; i < 256; i++) {
        u32 red = (i & 7) * 36, green = ((i >> 3) & 7) * 36, blue = (i >> 6) * 85;
        write_register(REG_PALETTE_DATA, (u16)((green << 8) | blue));
        write_register(REG_PALETTE_DATA, (u16)red);
    }
}

/* 16 x 16 blocks of 20 x 15 pixels: block (column, row) has palette entry
 * column + 16 * row. Counters instead of division. */
static void draw_picture(u8 *pixels)
{
    u32 row = 0, line_in_row = 0;
    for (u32 y = 0; y < HEIGHT; y++) {
        u32 column = 0, pixel_in_column = 0;
        for (u32 x = 0; x < WIDTH; x++) {
            pixels[y * WIDTH + x] = (u8)(column + 16 * row);
            if (++pixel_in_column == 20) {
                pixel_in_column = 0;
                column++;
            }
        }
        if (++line_in_row == 15) {
            line_in_row = 0;
            row++;
        }
    }
}

/* The pressed button with the lowest number, or -1. The lines read 0 while
 * pressed. */
static int pressed_button(void)
{
    u32 stick = (u16)~read_register(REG_GPIO_M) & 0xFFu;
    u32 buttons = (u16)~read_register(REG_GPIO_C) & 0xFF00u;
    u32 others = (u16)~read_register(REG_GPIO_D);
    for (int i = 0; i < 8; i++)
        if (stick & (1u << i))
            return i;
    for (int i = 8; i < 16; i++)
        if (buttons & (1u << i))
            return i;
    if (others & (1u << 7))
        return 16; /* VOL+ */
    if (others & (1u << 6))
        return 17; /* VOL- */
    if (others & (1u << 11))
        return 18; /* stick press */
    return -1;
}

static void sleep_tenth(void)
{
    static const struct { long seconds, nanoseconds; } tenth = { 0, 100000000 };
    SYSCALL3(SYS_nanosleep, &tenth, 0, 0);
}

static const char *const button_names[19] = {
    "UP", "UP-LEFT", "LEFT", "DOWN-LEFT", "DOWN", "DOWN-RIGHT", "RIGHT",
    "UP-RIGHT", "START", "SELECT", "L", "R", "A", "B", "X", "Y", "VOL+",
    "VOL-", "STICK",
};

static void usage(void)
{
    complain("usage: ravlox-probe --fb PATH --mem PATH [--scratch] [--wait TENTHS]\n");
    sys_exit(2);
}

int probe_main(int argc, char **argv)
{
    const char *fb_path = 0, *mem_path = 0;
    int scratch = 0;
    u32 wait_tenths = 300;
    for (int i = 1; i < argc; i++) {
        if (same_text(argv[i], "--scratch"))
            scratch = 1;
        else if (i + 1 < argc && same_text(argv[i], "--fb"))
            fb_path = argv[++i];
        else if (i + 1 < argc && same_text(argv[i], "--mem"))
            mem_path = argv[++i];
        else if (i + 1 < argc && same_text(argv[i], "--wait")) {
            if (!parse_number(argv[++i], &wait_tenths))
                usage();
        } else
            usage();
    }
    if (!fb_path || !mem_path)
        usage();
    if (!scratch && !on_the_handheld()) {
        complain("probe: not on the handheld; give --scratch with plain files\n");
        sys_exit(3);
    }

    u8 *pixels = map_shared(fb_path, WIDTH * HEIGHT, 0, scratch);
    registers = map_shared(mem_path, REGISTERS_SIZE, REGISTERS_PHYSICAL, scratch);

    u16 old_control = read_register(REG_RGB_CONTROL);
    u16 old_stride = read_register(REG_RGB_STRIDE);
    set_palette();
    draw_picture(pixels);
    write_register(REG_RGB_STRIDE, WIDTH);
    write_register(REG_RGB_CONTROL, RGB_CONTROL_8BIT);
    say("probe: 320x240 8-bit picture shown\n");

    int button = -1;
    u32 tenths = 0;
    while (tenths < wait_tenths && pressed_button() >= 0) {
        sleep_tenth();
        tenths++;
    }
    while (tenths < wait_tenths && (button = pressed_button()) < 0) {
        sleep_tenth();
        tenths++;
    }

    write_register(REG_RGB_CONTROL, old_control);
    write_register(REG_RGB_STRIDE, old_stride);
    if (button < 0) {
        say("probe: no button pressed\n");
        return 1;
    }
    say("probe: button ");
    say_number((u32)button);
    say(" (");
    say(button_names[button]);
    say(")\n");
    return 0;
}

/* The kernel starts the program with argc at the stack pointer and argv
 * right above it. */
asm(".text\n"
    ".global _start\n"
    "_start:\n"
    "  ldr r0, [sp]\n"
    "  add r1, sp, #4\n"
    "  bl probe_main\n"
    "  swi 0x900001\n");
