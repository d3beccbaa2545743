// The window itself: creation from the layout table, message routing, its
// fonts, icons and DPI, and the control properties that the handlers change.
#include "window/frm_zeik.h"

#include "basics/error.h"
#include "win32/taskbar.h"
#include "resources/resource.h"
#include "window/error_report.h"

#include <commctrl.h>

#include <cwchar>

namespace {

constexpr const wchar_t* kClassName = L"Zenowa.frm_ZEIK";
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

int CALLBACK note_font_found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool font_installed(HDC dc, const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    EnumFontFamiliesExW(dc, &wanted, note_font_found, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// "ＭＳ ゴシック" where installed, otherwise another Japanese gothic face.
std::wstring gothic_face() {
    static const wchar_t* const faces[] = {L"ＭＳ ゴシック",    L"MS Gothic",   L"IPAGothic",
                                           L"IPAゴシック",      L"TakaoGothic", L"VL Gothic",
                                           L"Noto Sans CJK JP", L"Noto Sans JP"};
    const unique_hdc_window screen(nullptr);
    for (const wchar_t* face : faces)
        if (font_installed(screen.get(), face))
            return face;
    return faces[0]; // GDI then picks a Shift-JIS face of the same pitch
}

// Functions of newer Windows, looked up at run time so that the exe still
// starts on Windows 7 (where the system DPI is the only one).
template <typename Fn> Fn user32_function(const char* name) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// The DPI of the monitor the window is on (per-monitor aware on Windows 10
// 1607 and later), else the system's.
int window_dpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get_dpi_for_window = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
    if (get_dpi_for_window)
        if (const UINT dpi = get_dpi_for_window(hwnd))
            return static_cast<int>(dpi);
    const unique_hdc_window screen(nullptr);
    return GetDeviceCaps(screen.get(), LOGPIXELSY);
}

// The window rectangle around a client area, with caption and borders at dpi.
RECT frame_for_client(int width, int height, int dpi) {
    using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjust_for_dpi = user32_function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, width, height};
    if (adjust_for_dpi)
        adjust_for_dpi(&frame, kFormStyle, FALSE, 0, static_cast<UINT>(dpi));
    else
        AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
    return frame;
}

// Icons: 16 and 32 pixels at 96 dpi.
constexpr int kSmallIconSize = 240; // twips
constexpr int kBigIconSize = 480;   // twips

void register_class(WNDPROC window_proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kClassName, &wc))
        return;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc))
        throw AppError(kErrWindow, L"ウィンドウクラスを登録できません。");
}

} // namespace

frm_ZEIK::frm_ZEIK() {
    register_class(&Window_Proc);
    // Sized at creation, once the DPI of its monitor is known.
    const HWND hwnd =
        CreateWindowExW(0, kClassName, kFormCaption, kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd)
        throw AppError(kErrWindow, L"ウィンドウを作成できません。");
}

frm_ZEIK::~frm_ZEIK() {
    if (hwnd_)
        DestroyWindow(hwnd_);
}

LRESULT CALLBACK frm_ZEIK::Window_Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<frm_ZEIK*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<frm_ZEIK*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    // No exception may pass through the system's frames below this one.
    try {
        return self->On_Message(msg, wp, lp);
    } catch (...) {
        End_On_Error();
    }
}

LRESULT CALLBACK frm_ZEIK::Control_Proc(HWND control, UINT msg, WPARAM wp, LPARAM lp,
                                        UINT_PTR subclass, DWORD_PTR self) {
    if (msg == WM_NCDESTROY)
        RemoveWindowSubclass(control, &Control_Proc, subclass);
    if (msg == WM_KEYDOWN) {
        try {
            if (reinterpret_cast<frm_ZEIK*>(self)->On_Key(control, wp))
                return 0;
        } catch (...) {
            End_On_Error();
        }
    }
    const LRESULT result = DefSubclassProc(control, msg, wp, lp);
    Paint_Check_Box_Focus(control, msg);
    return result;
}

LRESULT frm_ZEIK::On_Message(UINT msg, WPARAM wp, LPARAM lp) {
    // The shell made the taskbar button (again): a run shows its progress there.
    if (msg == Taskbar_Button_Message()) {
        Taskbar_Button_Created(hwnd_);
        return 0;
    }
    switch (msg) {
    case WM_CREATE:
        return On_Create() ? 0 : -1;
    case WM_ERASEBKGND:
        return 1; // WM_PAINT paints everything
    case WM_PAINT:
        On_Paint();
        return 0;
    case WM_COMMAND:
        On_Command(LOWORD(wp), HIWORD(wp));
        return 0;
    case WM_DRAWITEM:
        On_Draw_Item(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    case WM_CTLCOLORSTATIC:
        return On_Ctl_Color_Static(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_TIMER:
        if (wp == kTimer1Id)
            Timer1_Timer();
        return 0;
    case WM_DPICHANGED:
        On_Dpi_Changed(LOWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return 0;
    case WM_KEYDOWN:
        // The form itself has the focus until a control takes it.
        if (On_Key(nullptr, wp))
            return 0;
        break;
    case WM_ACTIVATE:
        if (On_Activate(LOWORD(wp) != WA_INACTIVE))
            return 0;
        break;
    case WM_CLOSE:
        // A run ends by itself; closing halfway would cut it short.
        if (!running_)
            Unload();
        return 0;
    case WM_QUERYENDSESSION:
        return running_ ? FALSE : TRUE;
    case WM_DESTROY:
        Taskbar_Button_Created(nullptr);
        break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

bool frm_ZEIK::On_Create() {
    dpi_ = window_dpi(hwnd_);
    face_ = gothic_face();
    if (!Make_Fonts())
        return false;
    for (const ControlRow& row : Layout()) {
        const int n = static_cast<int>(row.id);
        if (row.kind == Kind::Label) {
            labels_[n] = {row.caption[0] ? row.caption[0] : L"", row.back, {}};
            continue;
        }
        for (int i = 0; i < row.count; ++i) {
            const HWND control = Create_Control(row, i);
            if (!control)
                return false;
            controls_[n][i] = {control, row.back};
            // The table is topmost first: each control goes beneath those
            // made before it.
            SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    Place_Controls();
    Set_Icons();
    const RECT frame = frame_for_client(Twips_To_Pixels(kFormClientWidth, dpi_),
                                        Twips_To_Pixels(kFormClientHeight, dpi_), dpi_);
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

bool frm_ZEIK::Make_Fonts() {
    for (const ControlRow& row : Layout()) {
        if (row.font.points <= 0)
            continue;
        unique_hfont& font = fonts_[static_cast<int>(row.id)];
        font.reset(CreateFontW(Font_Height(row.font.points, dpi_), 0, 0, 0,
                               row.font.bold ? FW_BOLD : FW_NORMAL, row.font.italic, FALSE, FALSE,
                               SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, face_.c_str()));
        if (!font)
            return false;
    }
    return true;
}

void frm_ZEIK::Place_Controls() {
    for (const ControlRow& row : Layout()) {
        const int n = static_cast<int>(row.id);
        if (row.kind == Kind::Label) {
            labels_[n].rect = Control_Rect(row, 0, dpi_);
            continue;
        }
        for (int i = 0; i < row.count; ++i) {
            const RECT r = Control_Rect(row, i, dpi_);
            const HWND control = controls_[n][i].hwnd;
            SetWindowPos(control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            if (const HFONT font = fonts_[n].get())
                SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
    }
}

void frm_ZEIK::On_Dpi_Changed(int dpi, const RECT& suggested) {
    // The old fonts go once the controls use the new ones.
    const auto old_fonts = std::move(fonts_);
    dpi_ = dpi;
    if (!Make_Fonts())
        throw AppError(kErrWindow, L"フォントを作成できません。");
    Place_Controls();
    Set_Icons();
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void frm_ZEIK::Set_Icons() {
    // The exe's icon at the window's DPI: the caption's and the task bar's.
    // Test programs have none, and the window then shows Windows' default.
    const auto load = [this](int twips) {
        const int size = Twips_To_Pixels(twips, dpi_);
        return unique_hicon(static_cast<HICON>(LoadImageW(
            GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_ZENOWA), IMAGE_ICON, size, size, 0)));
    };
    auto small_icon = load(kSmallIconSize);
    auto big_icon = load(kBigIconSize);
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon.get()));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon.get()));
    small_icon_ = std::move(small_icon);
    big_icon_ = std::move(big_icon);
}

HWND frm_ZEIK::Create_Control(const ControlRow& row, int index) {
    // Placed and given its font by Place_Controls.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    if (!(row.style & kHidden))
        style |= WS_VISIBLE;
    if (row.style & kDisabled)
        style |= WS_DISABLED;
    const wchar_t* window_class = L"BUTTON";
    switch (row.kind) {
    case Kind::FlatButton:
        style |= BS_OWNERDRAW | WS_TABSTOP;
        break;
    case Kind::CheckBox:
        style |= BS_AUTOCHECKBOX | WS_TABSTOP;
        break;
    case Kind::Frame:
        window_class = L"STATIC";
        style |= SS_OWNERDRAW;
        break;
    case Kind::Label:
        return nullptr;
    }
    const HWND control = CreateWindowExW(
        0, window_class, row.caption[index] ? row.caption[index] : L"", style, 0, 0, 0, 0, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(Control_Id(row.id, index))),
        GetModuleHandleW(nullptr), nullptr);
    if (!control)
        return nullptr;
    // The common controls' subclass functions: version 5.82, which Windows
    // loads for a manifest that does not ask for version 6, exports them by
    // name too.
    if ((row.kind == Kind::FlatButton || row.kind == Kind::CheckBox) &&
        !SetWindowSubclass(control, &Control_Proc, 0, reinterpret_cast<DWORD_PTR>(this)))
        return nullptr;
    return control;
}

void frm_ZEIK::On_Command(int control_id, int code) {
    Ctl id;
    int index = 0;
    // Each press of a flat button is a click, the second of a double click too.
    if (!Find_Control(control_id, id, index) || (code != BN_CLICKED && code != BN_DOUBLECLICKED))
        return;
    const auto i = static_cast<int16_t>(index);
    switch (id) {
    case Ctl::SSCommand1:
        return SSCommand1_Click(i);
    case Ctl::SSCommand2:
        return SSCommand2_Click(i);
    case Ctl::SSCommand3:
        return SSCommand3_Click(i);
    case Ctl::SSCommand6:
        return SSCommand6_Click(i);
    case Ctl::Check1:
        return Check1_Click(i);
    case Ctl::Check2:
        return Check2_Click(i);
    case Ctl::Check3:
        return Check3_Click(i);
    case Ctl::Check4:
        return Check4_Click(i);
    case Ctl::SSCommand4:
        return SSCommand4_Click();
    case Ctl::SSCommand5:
        return SSCommand5_Click();
    default:
        return; // "処理中です" does nothing when clicked
    }
}

void frm_ZEIK::Show() {
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
}

HWND frm_ZEIK::Control(Ctl id, int index) const {
    return controls_[static_cast<int>(id)][index].hwnd;
}

const std::wstring& frm_ZEIK::Label_Caption(Ctl id) const {
    return labels_[static_cast<int>(id)].caption;
}

COLORREF frm_ZEIK::Label_BackColor(Ctl id) const {
    return labels_[static_cast<int>(id)].back;
}

RECT frm_ZEIK::Label_Rect(Ctl id) const {
    return labels_[static_cast<int>(id)].rect;
}

COLORREF frm_ZEIK::Button_BackColor(Ctl id, int index) const {
    return controls_[static_cast<int>(id)][index].back;
}

void frm_ZEIK::Set_BackColor(Ctl id, int index, COLORREF colour) {
    if (Layout_Row(id).kind == Kind::Label) {
        LabelState& label = labels_[static_cast<int>(id)];
        label.back = colour;
        InvalidateRect(hwnd_, &label.rect, FALSE);
        return;
    }
    controls_[static_cast<int>(id)][index].back = colour;
    InvalidateRect(Control(id, index), nullptr, FALSE);
}

void frm_ZEIK::Set_Caption(Ctl id, int index, const std::wstring& text) {
    if (Layout_Row(id).kind == Kind::Label) {
        LabelState& label = labels_[static_cast<int>(id)];
        label.caption = text;
        InvalidateRect(hwnd_, &label.rect, FALSE);
        return;
    }
    SetWindowTextW(Control(id, index), text.c_str());
    InvalidateRect(Control(id, index), nullptr, FALSE);
}

void frm_ZEIK::Set_Visible(Ctl id, bool visible) {
    ShowWindow(Control(id), visible ? SW_SHOW : SW_HIDE);
}

void frm_ZEIK::Set_Enabled(Ctl id, bool enabled) {
    EnableWindow(Control(id), enabled);
}

void frm_ZEIK::Set_Check(Ctl id, int index, bool checked) {
    const HWND box = Control(id, index);
    const bool was = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    // A check box raises its click when the program changes it too, as when
    // the operator does; the handlers' event lock turns those away.
    if (was != checked)
        SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(Control_Id(id, index), BN_CLICKED),
                     reinterpret_cast<LPARAM>(box));
}
