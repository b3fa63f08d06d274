/* Reads and presses the installer's window: NSIS's dialog (the one with a page area, control
 * 1018), the page shown in it, and the texts of their controls.
 *   probe show OUT   waits for a page to be up, and writes what the window shows into OUT
 *   probe next OUT   presses Next, and waits for another page to be up, or for the window to go
 *   probe no OUT     waits for a message box (one with a No button), writes it, and presses No
 * A page is up when it is the only one shown and Next can be pressed. OUT: a line per visible
 * control, "where<TAB>id<TAB>class<TAB>text" (where: window, outer, page or item, an item of a
 * list box), in UTF-8, with \\, \n, \r and \t escaped, and a line per picture shown (write_bitmap);
 * its first line is the state: "up", "gone" or "timeout". */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

#define PAGE_AREA 1018
#define WAIT_MS 60000

static FILE* out;

static void field(const wchar_t* text, int last) {
    static wchar_t escaped[16384];
    static char utf8[65536];
    size_t n = 0;
    for (; *text && n < 16370; text++) {
        const wchar_t* e = *text == L'\\'   ? L"\\\\"
                           : *text == L'\n' ? L"\\n"
                           : *text == L'\r' ? L"\\r"
                           : *text == L'\t' ? L"\\t"
                                            : NULL;
        if (e) {
            escaped[n++] = e[0];
            escaped[n++] = e[1];
        } else {
            escaped[n++] = *text;
        }
    }
    escaped[n] = 0;
    WideCharToMultiByte(CP_UTF8, 0, escaped, -1, utf8, sizeof utf8, NULL, NULL);
    fputs(utf8, out);
    fputs(last ? "\n" : "\t", out);
}

static void line(const wchar_t* where, int id, const wchar_t* cls, const wchar_t* text) {
    wchar_t number[16];
    swprintf(number, 16, L"%d", id);
    field(where, 0);
    field(number, 0);
    field(cls, 0);
    field(text, 1);
}

static int is_dialog(HWND hwnd) {
    wchar_t cls[64];
    return GetClassNameW(hwnd, cls, 64) && !wcscmp(cls, L"#32770");
}

static BOOL CALLBACK find_window(HWND hwnd, LPARAM found) {
    if (is_dialog(hwnd) && GetDlgItem(hwnd, PAGE_AREA)) {
        *(HWND*)found = hwnd;
        return FALSE;
    }
    return TRUE;
}

static HWND installer(void) {
    HWND found = NULL;
    EnumWindows(find_window, (LPARAM)&found);
    return found;
}

struct pages {
    HWND window, page;
    int shown;
};

static BOOL CALLBACK count_page(HWND hwnd, LPARAM data) {
    struct pages* p = (struct pages*)data;
    if (GetParent(hwnd) == p->window && is_dialog(hwnd) && IsWindowVisible(hwnd)) {
        p->page = hwnd;
        p->shown++;
    }
    return TRUE;
}

static HWND page_up(HWND window) {
    struct pages p = {window, NULL, 0};
    HWND next = GetDlgItem(window, IDOK);
    EnumChildWindows(window, count_page, (LPARAM)&p);
    if (!IsWindowVisible(window) || p.shown != 1 || !next || !IsWindowVisible(next) ||
        !IsWindowEnabled(next))
        return NULL;
    return p.page;
}

static void text_of(HWND hwnd, wchar_t* text, int size) {
    DWORD_PTR length = 0;
    text[0] = 0;
    if (SendMessageTimeoutW(hwnd, WM_GETTEXT, size, (LPARAM)text, SMTO_ABORTIFHUNG, 5000, &length))
        text[length < (DWORD_PTR)size ? length : (DWORD_PTR)size - 1] = 0;
}

/* A picture a Static control shows, as it is on the screen (its bitmap is the installer's, which
 * another process cannot read): "bitmap<TAB>id<TAB>WxH<TAB>pixels", the control's size and its
 * pixels in hex, three bytes each (blue, green, red), row by row from the top. */
static void write_bitmap(HWND hwnd) {
    static unsigned char pixels[4 * 1024 * 1024];
    BITMAPINFO info = {0};
    RECT r;
    HDC screen, dc;
    HBITMAP bitmap;
    int width, height, stride, ok;
    GetWindowRect(hwnd, &r);
    width = r.right - r.left;
    height = r.bottom - r.top;
    stride = (width * 3 + 3) & ~3;
    if (width <= 0 || height <= 0 || (size_t)stride * height > sizeof pixels)
        return;
    screen = GetDC(NULL);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ok = BitBlt(dc, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(dc, old);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; /* top row first */
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    ok = ok && GetDIBits(dc, bitmap, 0, height, pixels, &info, DIB_RGB_COLORS) == height;
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(NULL, screen);
    if (!ok)
        return;
    fprintf(out, "bitmap\t%d\t%dx%d\t", GetDlgCtrlID(hwnd), width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width * 3; x++)
            fprintf(out, "%02x", pixels[y * stride + x]);
    fputs("\n", out);
}

static BOOL CALLBACK write_control(HWND hwnd, LPARAM window) {
    static wchar_t text[8192];
    wchar_t cls[64];
    if (!IsWindowVisible(hwnd))
        return TRUE;
    GetClassNameW(hwnd, cls, 64);
    text_of(hwnd, text, 8192);
    line(GetParent(hwnd) == (HWND)window ? L"outer" : L"page", GetDlgCtrlID(hwnd), cls, text);
    if (!_wcsicmp(cls, L"Static") && (GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
        write_bitmap(hwnd);
    if (!_wcsicmp(cls, L"ListBox")) {
        LRESULT count = SendMessageW(hwnd, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; i++) {
            if (SendMessageW(hwnd, LB_GETTEXTLEN, i, 0) >= 8192)
                continue;
            text[0] = 0;
            SendMessageW(hwnd, LB_GETTEXT, i, (LPARAM)text);
            line(L"item", (int)i, cls, text);
        }
    }
    return TRUE;
}

/* The window's thread has taken a message from its queue: it is waiting for the player, and
 * done with whatever it was changing. */
static int settled(HWND window) {
    DWORD_PTR result;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
}

static void write_window(HWND window, const char* state, const wchar_t* path) {
    wchar_t caption[1024];
    out = _wfopen(path, L"wb");
    fputs(state, out);
    if (window) {
        GetWindowTextW(window, caption, 1024);
        line(L"window", 0, L"", caption);
        EnumChildWindows(window, write_control, (LPARAM)window);
    }
    fclose(out);
}

/* A message box the installer shows before its window: a dialog of its own with a No button. */
static BOOL CALLBACK find_box(HWND hwnd, LPARAM found) {
    HWND no = GetDlgItem(hwnd, IDNO);
    DWORD process;
    GetWindowThreadProcessId(hwnd, &process);
    if (process != GetCurrentProcessId() && is_dialog(hwnd) && !GetDlgItem(hwnd, PAGE_AREA) &&
        IsWindowVisible(hwnd) && no && IsWindowVisible(no)) {
        *(HWND*)found = hwnd;
        return FALSE;
    }
    return TRUE;
}

/* probe no OUT: waits for a message box, writes what it says, and presses No. */
static int answer_no(const wchar_t* path) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND box = NULL;
        EnumWindows(find_box, (LPARAM)&box);
        if (box && settled(box)) {
            write_window(box, "up\n", path);
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED),
                         (LPARAM)GetDlgItem(box, IDNO));
            return 0;
        }
        if (GetTickCount() - start > WAIT_MS) {
            write_window(NULL, "timeout\n", path);
            return 0;
        }
        Sleep(20);
    }
}

int wmain(int argc, wchar_t** argv) {
    HWND window, page, before = NULL;
    DWORD start = GetTickCount();
    if (argc != 3 ||
        (wcscmp(argv[1], L"show") && wcscmp(argv[1], L"next") && wcscmp(argv[1], L"no")))
        return 2;
    if (!wcscmp(argv[1], L"no"))
        return answer_no(argv[2]);
    if (!wcscmp(argv[1], L"next")) {
        window = installer();
        before = window ? page_up(window) : NULL;
        if (!before)
            return 3;
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     (LPARAM)GetDlgItem(window, IDOK));
    }
    for (;;) {
        window = installer();
        if (!window && before) {
            write_window(NULL, "gone\n", argv[2]);
            return 0;
        }
        page = window ? page_up(window) : NULL;
        /* Up before, while and after it is read, with the window's thread waiting in between:
         * a page NSIS passes through on its way to the next is never taken for it. */
        if (page && page != before && settled(window) && page_up(window) == page) {
            write_window(window, "up\n", argv[2]);
            if (page_up(window) == page)
                return 0;
        }
        if (GetTickCount() - start > WAIT_MS) {
            write_window(window, "timeout\n", argv[2]);
            return 0;
        }
        Sleep(20);
    }
}
