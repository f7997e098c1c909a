/*
 * Helpers for tests that drive Windows programs and inspect what they show. PumpUntil and
 * WaitUntil are the polling waits under the window searches and file reads; the window searches
 * share one query record that an EnumWindows callback fills. ReadListViewRows works through memory
 * allocated inside the list view's process. CaptureWindow makes 32-bit top-down DIB sections whose
 * bits PixelAt and SavePng read directly. LayoutFaults reports dialog controls that overflow,
 * overlap or cut off their text. SaveScreenshot writes into OutputFolder.
 */
#include "tests/support/win_test_support.h"

#include <commctrl.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>

#include "win32/handle.h"

namespace kmtest {

// Dispatches every queued message before each check so windows owned by this thread keep answering
// while the test waits. Returns true as soon as done() holds and false once more than timeoutMs
// has passed; done() is checked at least once, even with a zero timeout.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (done()) return true;
        // Unsigned subtraction keeps the elapsed time right across GetTickCount's wrap: start
        // 0xFFFFFFF0 and now 0x10 give 0x20, 32 ms. Between checks the thread waits up to 10 ms
        // but wakes at once on new input.
        if (::GetTickCount() - start > timeoutMs) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The condition never holds, so this pumps for the whole time.
void PumpFor(DWORD milliseconds) { PumpUntil([] { return false; }, milliseconds); }

// Like PumpUntil but without pumping, polling every 10 ms; windows of this thread go unanswered
// meanwhile.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (done()) return true;
        if (::GetTickCount() - start > timeoutMs) return false;
        ::Sleep(10);
    }
}

// contents is set only on success and is left as it was on timeout.
bool ReadFileWhenWritten(const std::wstring& path, std::string& contents, DWORD timeoutMs) {
    return WaitUntil(
        [&] {
            // Sharing reading only, the open fails while anyone still has the
            // file open for writing, whatever sharing the writer allowed.
            win::Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
            // Fails while the file does not exist yet or a writer still holds it.
            if (!file) return false;
            std::string bytes;
            // Reads in 64 KiB blocks until ReadFile reports zero bytes at end of file.
            char block[65536];
            DWORD n = 0;
            while (::ReadFile(file.get(), block, sizeof block, &n, nullptr) && n > 0) bytes.append(block, n);
            if (bytes.empty()) return false;  // made, not yet written
            contents = std::move(bytes);
            return true;
        },
        timeoutMs);
}

namespace {

// Passed to MatchWindow through EnumWindows' LPARAM. A zero pid or a null className or title means
// no filter on it. found carries the match back and must start null, since the callback only sets
// it.
struct WindowQuery {
    DWORD pid;
    const wchar_t* className;
    const wchar_t* title;
    HWND found;
    bool visibleOnly = true;
};

// Top-level windows only. The class is compared without case, the title exactly. Returning FALSE
// at the first match stops the enumeration, so the first window in z-order wins.
BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    auto* q = reinterpret_cast<WindowQuery*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (q->pid && pid != q->pid) return TRUE;
    if (q->visibleOnly && !::IsWindowVisible(window)) return TRUE;
    wchar_t name[256] = L"";
    ::GetClassNameW(window, name, 256);
    if (q->className && ::lstrcmpiW(name, q->className) != 0) return TRUE;
    if (q->title) {
        wchar_t text[512] = L"";
        ::GetWindowTextW(window, text, 512);
        if (::lstrcmpW(text, q->title) != 0) return TRUE;
    }
    q->found = window;
    return FALSE;
}

}  // namespace

HWND FindProcessWindow(DWORD pid, const wchar_t* className, bool visibleOnly) {
    // With no title, only process, class and visibility are checked.
    WindowQuery q{pid, className, nullptr, nullptr, visibleOnly};
    ::EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&q));
    return q.found;
}

// Only visible windows count, through WindowQuery's default. Messages are pumped while waiting.
// Returns null on timeout.
HWND WaitForWindow(DWORD pid, const wchar_t* className, const wchar_t* title, DWORD timeoutMs) {
    WindowQuery q{pid, className, title, nullptr};
    PumpUntil(
        [&] {
            ::EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&q));
            return q.found != nullptr;
        },
        timeoutMs);
    return q.found;
}

// Posted, not sent: the click happens when the dialog's thread next reads its queue, after this
// returns. An unknown id does nothing.
void ClickButton(HWND dialog, int id) {
    if (HWND button = ::GetDlgItem(dialog, id)) ::PostMessageW(button, BM_CLICK, 0, 0);
}

namespace {
// EnumChildWindows also visits grandchildren, so nested Static controls are gathered too. Empty
// texts are skipped, and longer ones are cut at 1023 characters.
BOOL CALLBACK CollectStatic(HWND child, LPARAM param) {
    wchar_t name[32] = L"";
    ::GetClassNameW(child, name, 32);
    if (::lstrcmpiW(name, L"Static") == 0) {
        wchar_t text[1024] = L"";
        ::GetWindowTextW(child, text, 1024);
        if (text[0]) reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(text);
    }
    return TRUE;
}
}  // namespace

// In the order EnumChildWindows visits them.
std::vector<std::wstring> StaticTexts(HWND dialog) {
    std::vector<std::wstring> texts;
    ::EnumChildWindows(dialog, &CollectStatic, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// A pid of 0 means this process. Any dialog of the "#32770" class matches, the first one found.
// Returns the box's static texts joined by newlines, or an empty text when none appears in time.
std::wstring AnswerMessageBox(DWORD pid, int buttonId, DWORD timeoutMs) {
    HWND box = WaitForWindow(pid ? pid : ::GetCurrentProcessId(), L"#32770", nullptr, timeoutMs);
    if (!box) return L"";
    std::wstring text;
    for (const auto& t : StaticTexts(box)) text += (text.empty() ? L"" : L"\n") + t;
    // WM_COMMAND rather than BM_CLICK: a message box answers it whichever
    // button has the focus, and a hidden button id still ends it.
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
    return text;
}

// The list view may belong to another process, so the LVITEMW and its text buffer that
// LVM_GETITEMTEXTW fills must live in that process's memory. One block is allocated there: the
// item, followed by kTextChars wide characters. Rows come back empty when the process cannot be
// opened or the block cannot be allocated.
std::vector<std::vector<std::wstring>> ReadListViewRows(HWND listView, int columns) {
    std::vector<std::vector<std::wstring>> rows;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(listView, &pid);
    win::Handle process(::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    if (!process) return rows;
    constexpr int kTextChars = 512;
    // For example, 512 characters add 1024 bytes after the item.
    const SIZE_T size = sizeof(LVITEMW) + kTextChars * sizeof(wchar_t);
    void* remote = ::VirtualAllocEx(process.get(), nullptr, size, MEM_COMMIT, PAGE_READWRITE);
    if (!remote) return rows;
    const int count = static_cast<int>(::SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::vector<std::wstring> row;
        for (int c = 0; c < columns; ++c) {
            LVITEMW item{};
            item.iSubItem = c;
            item.cchTextMax = kTextChars;
            // An address inside the remote block, valid only in the list view's process; it is
            // read back from there below.
            item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote) + sizeof(LVITEMW));
            SIZE_T done = 0;
            ::WriteProcessMemory(process.get(), remote, &item, sizeof item, &done);
            // LVM_GETITEMTEXT answers the number of characters copied.
            const int n = static_cast<int>(
                ::SendMessageW(listView, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(remote)));
            wchar_t text[kTextChars] = L"";
            ::ReadProcessMemory(process.get(), item.pszText, text, sizeof text, &done);
            // Keeps the text terminated even when the read failed or the text filled the buffer.
            text[kTextChars - 1] = 0;
            // Uses the answered length when it is in range; otherwise the length up to the first
            // null.
            row.emplace_back(text, n >= 0 && n < kTextChars ? n : ::lstrlenW(text));
        }
        rows.push_back(std::move(row));
    }
    ::VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
    return rows;
}

// Copies whatever the screen shows at the window's rectangle, overlapping windows included.
// Returns null for a missing or empty window. The caller owns the bitmap.
HBITMAP CaptureWindow(HWND window) {
    RECT r;
    if (!::GetWindowRect(window, &r)) return nullptr;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height makes rows top-down, so row 0 of bmBits is the window's top edge, as
    // PixelAt and SavePng index it.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        win::MemoryDc memory(::CreateCompatibleDC(screen));
        win::SelectObjectScope select(memory.get(), bitmap);
        ::BitBlt(memory.get(), 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    }
    ::ReleaseDC(nullptr, screen);
    return bitmap;
}

// Returns CLR_INVALID for a bitmap that is not a DIB section or for coordinates outside it. Reads
// 4 bytes per pixel, so it expects a 32-bit DIB such as CaptureWindow makes.
COLORREF PixelAt(HBITMAP bitmap, int x, int y) {
    DIBSECTION dib{};
    if (!::GetObjectW(bitmap, sizeof dib, &dib) || !dib.dsBm.bmBits) return CLR_INVALID;
    if (x < 0 || y < 0 || x >= dib.dsBm.bmWidth || y >= dib.dsBm.bmHeight) return CLR_INVALID;
    const auto* row = static_cast<const std::uint8_t*>(dib.dsBm.bmBits) + y * dib.dsBm.bmWidthBytes;
    const std::uint8_t* p = row + x * 4;
    return (p[2] << 16) | (p[1] << 8) | p[0];
}

namespace {

// Bitwise CRC-32, with no table, as PNG chunks carry it. Passing an earlier result as crc
// continues a running checksum.
std::uint32_t Crc32(const std::uint8_t* data, size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only then, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG stores integers big-endian: 0x01020304 becomes the bytes 01 02 03 04.
void PutBigEndian(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// The length counts only data; the CRC covers the type and data, not the length.
void Chunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

}  // namespace

// Takes only 32-bit DIB sections and writes an 8-bit RGB PNG, dropping each pixel's fourth byte;
// rows are written in bmBits order.
bool SavePng(HBITMAP bitmap, const std::wstring& path) {
    DIBSECTION dib{};
    if (!::GetObjectW(bitmap, sizeof dib, &dib) || !dib.dsBm.bmBits || dib.dsBm.bmBitsPixel != 32) return false;
    const int w = dib.dsBm.bmWidth, h = dib.dsBm.bmHeight;
    // Raw scanlines (filter 0, RGB), stored in uncompressed deflate blocks:
    // screenshots are small and this needs no compressor.
    std::string raw;
    for (int y = 0; y < h; ++y) {
        // Each scanline starts with its filter-type byte.
        raw.push_back(0);
        const auto* row = static_cast<const std::uint8_t*>(dib.dsBm.bmBits) + y * dib.dsBm.bmWidthBytes;
        for (int x = 0; x < w; ++x) {
            // The DIB stores each pixel as blue, green, red, so the bytes are reordered to red,
            // green, blue.
            raw.push_back(static_cast<char>(row[x * 4 + 2]));
            raw.push_back(static_cast<char>(row[x * 4 + 1]));
            raw.push_back(static_cast<char>(row[x * 4]));
        }
    }
    // The two-byte zlib stream header that the IDAT data must begin with.
    std::string z = "\x78\x01";
    // Stored blocks hold at most 65535 bytes each. The pos == 0 case makes an empty image still
    // get one final empty block. Example: 70000 raw bytes give a block of 65535, then a last one
    // of 4465.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + n >= raw.size();
        // Block header: 1 marks the final stored block. LEN follows little-endian, then its ones'
        // complement NLEN.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, pos, n);
        pos += n;
        if (last) break;
    }
    // Adler-32 of the uncompressed bytes, appended big-endian, closes the zlib stream.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(z, (b << 16) | a);

    // The fixed PNG file signature.
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(w));
    PutBigEndian(header, static_cast<std::uint32_t>(h));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    // Creates or truncates the file. Returns false if it cannot be opened or the write comes up
    // short; a partial file may stay.
    win::Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), png.data(), static_cast<DWORD>(png.size()), &written, nullptr) &&
           written == png.size();
}

// GDI objects of this process. Windows counts them itself; Wine's
// GetGuiResources answers 0, but Wine keeps the handle table where Windows
// keeps it, behind the process environment block, and marks a used entry
// with its object type.
DWORD GdiObjectCount() {
    // Any nonzero count is taken as is; only a zero answer leads to reading the table.
    if (const DWORD n = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS)) return n;
    // Must match the table entry's 24-byte layout, which the static_assert holds.
    struct WineGdiEntry {
        UINT64 object;
        ULONG owner;
        USHORT unique;
        UCHAR type;
        UCHAR flags;
        UINT64 user;
    };
    static_assert(sizeof(WineGdiEntry) == 24, "Wine's GDI_HANDLE_ENTRY");
    using Query = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    // Gives 0 when ntdll has no such export or the query fails.
    if (!query || query(::GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) return 0;
    const auto* peb = reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
    const auto* table = *reinterpret_cast<const WineGdiEntry* const*>(peb + 0x94);  // GdiSharedHandleTable
    if (!table) return 0;
    DWORD n = 0;
    // Scans 0x10000 entries and counts those whose type is nonzero.
    for (DWORD i = 0; i < 0x10000; ++i) n += table[i].type != 0;
    return n;
}

// Loads the library, calls its DllRegisterServer and unloads it. Returns false if the load fails,
// the export is missing or the call answers a failing HRESULT.
bool RegisterServer(const std::string& path) {
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (!module) return false;
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(module, "DllRegisterServer"));
    const bool ok = reg && SUCCEEDED(reg());
    ::FreeLibrary(module);
    return ok;
}

// Written to OutputFolder() + name + ".png". Returns false if the capture or the write fails.
bool SaveScreenshot(HWND window, const std::wstring& name) {
    const win::Bitmap shot(CaptureWindow(window));
    return shot && SavePng(shot.get(), OutputFolder() + name + L".png");
}

namespace {

// The controls allowed to enclose others: group boxes, static rectangles and frames, owner-drawn
// statics and etched lines. The range checks rely on those SS_ constants being consecutive.
bool IsFrame(HWND control) {
    char cls[32] = {};
    ::GetClassNameA(control, cls, sizeof cls);
    const LONG style = ::GetWindowLongA(control, GWL_STYLE);
    if (::lstrcmpiA(cls, "Button") == 0) return (style & BS_TYPEMASK) == BS_GROUPBOX;
    if (::lstrcmpiA(cls, "Static") != 0) return false;
    const LONG type = style & SS_TYPEMASK;
    return (type >= SS_BLACKRECT && type <= SS_WHITEFRAME) || type == SS_OWNERDRAW ||
           (type >= SS_ETCHEDHORZ && type <= SS_ETCHEDFRAME);
}

// An up-down control sits on its buddy's edge by design.
bool IsUpDownOf(HWND updown, HWND buddy) {
    // True only for an up-down control whose UDM_GETBUDDY answer is buddy.
    char cls[32] = {};
    ::GetClassNameA(updown, cls, sizeof cls);
    return ::lstrcmpiA(cls, UPDOWN_CLASSA) == 0 &&
           reinterpret_cast<HWND>(::SendMessageA(updown, UDM_GETBUDDY, 0, 0)) == buddy;
}

// The text's extent in the control's font: one line, or broken into lines
// at width when width > 0. Wide, so that any language's text is measured as
// it is drawn, whatever the system's code page.
SIZE TextExtent(HWND control, const std::wstring& text, int width, bool noPrefix) {
    // DT_CALCRECT measures without drawing: with width > 0 the width stays fixed and the height
    // grows as the text wraps; otherwise one line is measured. Without a WM_GETFONT answer the
    // DC's default font is used. The original font is put back before the DC is released.
    HDC dc = ::GetDC(control);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    RECT r{0, 0, width > 0 ? width : 0, 0};
    ::DrawTextW(dc, text.c_str(), -1, &r,
                DT_CALCRECT | (width > 0 ? DT_WORDBREAK : DT_SINGLELINE) | (noPrefix ? DT_NOPREFIX : 0));
    if (old) ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Why control's text does not fit, or empty.
std::string TextFault(HWND control) {
    char cls[32] = {};
    wchar_t text[1024] = {};
    ::GetClassNameA(control, cls, sizeof cls);
    ::GetWindowTextW(control, text, 1024);
    if (!text[0]) return {};
    const LONG style = ::GetWindowLongA(control, GWL_STYLE);
    RECT client;
    ::GetClientRect(control, &client);
    const int width = client.right, height = client.bottom;
    SIZE need{};
    int room = width;
    if (::lstrcmpiA(cls, "Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        const bool noPrefix = (style & SS_NOPREFIX) != 0;
        // Wrapped text is measured at the client width, so it overflows mainly through its height.
        if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
            need = TextExtent(control, text, width, noPrefix);
            if (need.cx > width || need.cy > height)
                return "text needs " + std::to_string(need.cx) + "x" + std::to_string(need.cy) + ", has " +
                       std::to_string(width) + "x" + std::to_string(height);
            return {};
        }
        // Other static types, such as icons and frames, carry no measured text.
        if (type != SS_LEFTNOWORDWRAP && type != SS_SIMPLE) return {};
        need = TextExtent(control, text, 0, noPrefix);
    } else if (::lstrcmpiA(cls, "Button") == 0) {
        const LONG type = style & BS_TYPEMASK;
        need = TextExtent(control, text, 0, false);
        // Example: with SM_CXMENUCHECK at 13, a 100-pixel check box leaves 84 pixels for its text.
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
            type == BS_3STATE || type == BS_AUTO3STATE)
            room -= ::GetSystemMetrics(SM_CXMENUCHECK) + 3;  // the box and the gap before the text
        else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
            room -= 2 * ::GetSystemMetrics(SM_CXEDGE);  // the button's edge on both sides
        else if (type == BS_GROUPBOX)
            room -= 2 * 8;  // the caption sits in from the frame's corners
        else
            return {};
        // Multiline buttons wrap, so a one-line measure says nothing about them.
        if (style & BS_MULTILINE) return {};
    } else {
        return {};
    }
    // For no-wrap statics room is the full client width.
    if (need.cx > room || need.cy > height)
        return "text needs " + std::to_string(need.cx) + "x" + std::to_string(need.cy) + ", has " +
               std::to_string(room) + "x" + std::to_string(height);
    return {};
}

}  // namespace

// Checks each direct child whose own style has WS_VISIBLE: it must lie within the client area and
// its text must fit. No two may overlap unless one is a frame wholly containing the other, or an
// up-down control with its buddy. Each pair is checked once, and faults name controls by their
// dialog ids.
std::vector<std::string> LayoutFaults(HWND dialog) {
    std::vector<std::string> faults;
    RECT client;
    ::GetClientRect(dialog, &client);
    std::vector<std::pair<HWND, RECT>> shown;
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // Its own style: the dialog itself may not be on the screen.
        if (!(::GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT r;
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        const std::string name = "control " + std::to_string(::GetDlgCtrlID(child));
        // A right or bottom edge equal to the client's is allowed, since RECT edges on that side
        // are exclusive.
        if (r.left < 0 || r.top < 0 || r.right > client.right || r.bottom > client.bottom)
            faults.push_back(name + " reaches outside the client area");
        const std::string text = TextFault(child);
        if (!text.empty()) faults.push_back(name + ": " + text);
        shown.emplace_back(child, r);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            RECT overlap;
            const RECT &a = shown[i].second, &b = shown[j].second;
            if (!::IntersectRect(&overlap, &a, &b)) continue;
            // A frame excuses only a control lying wholly inside it: a group box at 0,0–200,100
            // and a button at 10,10–50,30 overlap exactly in the button, so they are skipped; a
            // partial overlap is still reported.
            const bool aHoldsB = ::EqualRect(&overlap, &b) && IsFrame(shown[i].first);
            const bool bHoldsA = ::EqualRect(&overlap, &a) && IsFrame(shown[j].first);
            if (aHoldsB || bHoldsA || IsUpDownOf(shown[i].first, shown[j].first) ||
                IsUpDownOf(shown[j].first, shown[i].first))
                continue;
            faults.push_back("controls " + std::to_string(::GetDlgCtrlID(shown[i].first)) + " and " +
                             std::to_string(::GetDlgCtrlID(shown[j].first)) + " overlap");
        }
    }
    return faults;
}

// KM_TEST_OUTPUT when it is set and fits MAX_PATH, otherwise the temporary path. A non-empty
// answer always ends in a backslash.
std::wstring OutputFolder() {
    wchar_t buffer[MAX_PATH] = L"";
    DWORD n = ::GetEnvironmentVariableW(L"KM_TEST_OUTPUT", buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) n = ::GetTempPathW(MAX_PATH, buffer);
    // A count of MAX_PATH or more means the buffer was not filled, and the answer is empty.
    std::wstring folder(buffer, n < MAX_PATH ? n : 0);
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return folder;
}

}  // namespace kmtest

