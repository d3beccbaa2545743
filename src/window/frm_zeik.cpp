// The window itself: creation from the layout table, message routing,
// painting of labels and flat buttons, and the control properties that the
// handlers change.
#include "window/frm_zeik.h"

#include "common/error.h"
#include "common/platform.h"
#include "resources/resource.h"
#include "window/error_report.h"

#include <cwchar>
#include <ranges>

namespace {

constexpr const wchar_t* kClassName = L"Zenowa.frm_ZEIK";
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

struct ScreenDc {
    ScreenDc() = default;
    ~ScreenDc() { ReleaseDC(nullptr, dc); }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC dc = GetDC(nullptr);
};

struct WindowDc {
    explicit WindowDc(HWND hwnd) : hwnd(hwnd), dc(GetDC(hwnd)) {}
    ~WindowDc() { ReleaseDC(hwnd, dc); }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HWND hwnd;
    HDC dc;
};

using unique_hpen = unique_handle<HPEN, &DeleteObject>;

struct PaintScope {
    explicit PaintScope(HWND hwnd) : hwnd(hwnd) { dc = BeginPaint(hwnd, &ps); }
    ~PaintScope() { EndPaint(hwnd, &ps); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HWND hwnd;
    PAINTSTRUCT ps{};
    HDC dc;
};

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
    ScreenDc screen;
    for (const wchar_t* face : faces)
        if (font_installed(screen.dc, face))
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
    ScreenDc screen;
    return GetDeviceCaps(screen.dc, LOGPIXELSY);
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

// The BUTTON class's own procedure, the same for every button and check box;
// they are subclassed to see their keys first.
WNDPROC button_class_proc = nullptr;

void fill(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, Resolve_Colour(colour));
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

std::wstring window_text(HWND hwnd) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Lines centred both ways in rect.
void draw_centred(HDC dc, const std::wstring& text, RECT rect) {
    constexpr UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    RECT need = rect;
    DrawTextW(dc, text.c_str(), -1, &need, format | DT_CALCRECT);
    const int spare = (rect.bottom - rect.top) - (need.bottom - need.top);
    if (spare > 0)
        rect.top += spare / 2;
    DrawTextW(dc, text.c_str(), -1, &rect, format);
}

// The text's margin inside a flat button and the focus rectangle's inset:
// 3 and 4 pixels at 96 dpi.
constexpr int kTextInset = 45;  // twips
constexpr int kFocusInset = 60; // twips
// Icons: 16 and 32 pixels at 96 dpi.
constexpr int kSmallIconSize = 240; // twips
constexpr int kBigIconSize = 480;   // twips

void draw_flat_button(const DRAWITEMSTRUCT& item, int dpi) {
    const HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    fill(dc, rect, Button_BackColor(item.hwndItem));
    DrawEdge(dc, &rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

    RECT text_rect = rect;
    const int text_inset = Twips_To_Pixels(kTextInset, dpi);
    InflateRect(&text_rect, -text_inset, -text_inset);
    if (pressed)
        OffsetRect(&text_rect, 1, 1);
    const std::wstring text = window_text(item.hwndItem);
    const HGDIOBJ old_font =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    if (item.itemState & ODS_DISABLED) {
        // Engraved grey text, as disabled buttons look.
        RECT shadow = text_rect;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
        draw_centred(dc, text, shadow);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    } else {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    }
    draw_centred(dc, text, text_rect);
    SelectObject(dc, old_font);

    if (item.itemState & ODS_FOCUS) {
        RECT focus = rect;
        const int focus_inset = Twips_To_Pixels(kFocusInset, dpi);
        InflateRect(&focus, -focus_inset, -focus_inset);
        DrawFocusRect(dc, &focus);
    }
}

bool is_check_box(HWND control) {
    return (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
}

// A check box without caption text has nothing to draw its focus rectangle
// around: a dotted frame round the whole box shows where the focus is. It is
// drawn over the box's own painting, and not inverted, so that drawing it
// again changes nothing.
void draw_check_box_focus(HWND box) {
    RECT rect;
    GetClientRect(box, &rect);
    WindowDc window(box);
    unique_hpen pen(CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNTEXT)));
    if (!pen)
        return;
    const HGDIOBJ old_pen = SelectObject(window.dc, pen.get());
    const HGDIOBJ old_brush = SelectObject(window.dc, GetStockObject(NULL_BRUSH));
    SetBkMode(window.dc, TRANSPARENT);
    Rectangle(window.dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(window.dc, old_brush);
    SelectObject(window.dc, old_pen);
}

void draw_frame(const DRAWITEMSTRUCT& item, COLORREF back) {
    RECT rect = item.rcItem;
    fill(item.hDC, rect, back);
    DrawEdge(item.hDC, &rect, EDGE_ETCHED, BF_RECT);
}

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

COLORREF Button_BackColor(HWND button) {
    return static_cast<COLORREF>(GetWindowLongPtrW(button, GWLP_USERDATA));
}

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

LRESULT CALLBACK frm_ZEIK::Control_Proc(HWND control, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_KEYDOWN) {
        auto* self =
            reinterpret_cast<frm_ZEIK*>(GetWindowLongPtrW(GetParent(control), GWLP_USERDATA));
        try {
            if (self && self->On_Key(control, wp))
                return 0;
        } catch (...) {
            End_On_Error();
        }
    }
    const LRESULT result = CallWindowProcW(button_class_proc, control, msg, wp, lp);
    if (is_check_box(control)) {
        switch (msg) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(control, nullptr, TRUE);
            break;
        case WM_PAINT:
        case BM_SETCHECK:
        case BM_SETSTATE:
            // The box has just painted itself.
            if (GetFocus() == control)
                draw_check_box_focus(control);
            break;
        }
    }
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
            controls_[n][i] = control;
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
            SetWindowPos(controls_[n][i], nullptr, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
            if (const HFONT font = fonts_[n].get())
                SendMessageW(controls_[n][i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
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

bool frm_ZEIK::On_Key(HWND control, WPARAM key) {
    switch (key) {
    case VK_TAB:
        Move_Focus(control, GetKeyState(VK_SHIFT) < 0);
        return true;
    case VK_RETURN:
        // Enter on a button or check box does what a click does (Space does
        // so by itself).
        if (!control)
            return false;
        SendMessageW(control, BM_CLICK, 0, 0);
        return true;
    }
    return false; // Esc and the rest: nothing
}

void frm_ZEIK::Move_Focus(HWND from, bool backwards) {
    const int n = static_cast<int>(tab_order_.size());
    const int step = backwards ? -1 : 1;
    int at = backwards ? n : -1;
    for (int i = 0; i < n; ++i)
        if (Control(tab_order_[i].id, tab_order_[i].index) == from)
            at = i;
    for (int k = 1; k <= n; ++k) {
        const Element& e = tab_order_[((at + step * k) % n + n) % n];
        const HWND control = Control(e.id, e.index);
        if (Can_Take_Focus(control)) {
            SetFocus(control);
            return;
        }
    }
}

bool frm_ZEIK::Can_Take_Focus(HWND control) const {
    if (!IsWindowVisible(control) || !IsWindowEnabled(control))
        return false;
    // Not under a control above it: the cover hides the rounding group.
    RECT r;
    GetWindowRect(control, &r);
    POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(hwnd_, &middle);
    return ChildWindowFromPointEx(hwnd_, middle, CWP_SKIPINVISIBLE) == control;
}

bool frm_ZEIK::On_Activate(bool active) {
    if (!active) {
        const HWND focus = GetFocus();
        focus_ = focus && IsChild(hwnd_, focus) ? focus : nullptr;
        return false;
    }
    if (!focus_ || !IsWindow(focus_))
        return false;
    SetFocus(focus_);
    return true;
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
    if (row.kind == Kind::FlatButton)
        SetWindowLongPtrW(control, GWLP_USERDATA, static_cast<LONG_PTR>(row.back));
    if (row.kind == Kind::FlatButton || row.kind == Kind::CheckBox)
        button_class_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control_Proc)));
    return control;
}

void frm_ZEIK::On_Paint() {
    PaintScope paint(hwnd_);
    RECT client;
    GetClientRect(hwnd_, &client);
    fill(paint.dc, client, kFormBackColour);
    SetBkMode(paint.dc, TRANSPARENT);
    // Bottom first, so that each label lies on those beneath it.
    for (const ControlRow& row : Layout() | std::views::reverse)
        if (row.kind == Kind::Label)
            Paint_Label(paint.dc, row);
}

void frm_ZEIK::Paint_Label(HDC dc, const ControlRow& row) {
    const LabelState& label = labels_[static_cast<int>(row.id)];
    RECT rect = label.rect;
    if (!(row.style & kTransparent))
        fill(dc, rect, label.back);
    if (row.style & kBorder) {
        FrameRect(dc, &rect, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&rect, -1, -1);
    }
    const HFONT font = fonts_[static_cast<int>(row.id)].get();
    if (label.caption.empty() || !font)
        return;
    const HGDIOBJ old_font = SelectObject(dc, font);
    SetTextColor(dc, Resolve_Colour(row.fore));
    DrawTextW(dc, label.caption.c_str(), -1, &rect,
              DT_WORDBREAK | DT_NOPREFIX | ((row.style & kCentred) ? DT_CENTER : DT_LEFT));
    SelectObject(dc, old_font);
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

void frm_ZEIK::On_Draw_Item(const DRAWITEMSTRUCT& item) {
    Ctl id;
    int index = 0;
    if (!Find_Control(static_cast<int>(item.CtlID), id, index))
        return;
    if (Layout_Row(id).kind == Kind::Frame)
        draw_frame(item, Layout_Row(id).back);
    else
        draw_flat_button(item, dpi_);
}

LRESULT frm_ZEIK::On_Ctl_Color_Static(HDC dc, HWND control) {
    Ctl id;
    int index = 0;
    if (!Find_Control(GetDlgCtrlID(control), id, index))
        return DefWindowProcW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                              reinterpret_cast<LPARAM>(control));
    const COLORREF back = Resolve_Colour(Layout_Row(id).back);
    SetBkColor(dc, back);
    SetDCBrushColor(dc, back);
    return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

void frm_ZEIK::Show() {
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
}

HWND frm_ZEIK::Control(Ctl id, int index) const {
    return controls_[static_cast<int>(id)][index];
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

void frm_ZEIK::Set_BackColor(Ctl id, int index, COLORREF colour) {
    if (Layout_Row(id).kind == Kind::Label) {
        LabelState& label = labels_[static_cast<int>(id)];
        label.back = colour;
        InvalidateRect(hwnd_, &label.rect, FALSE);
        return;
    }
    SetWindowLongPtrW(Control(id, index), GWLP_USERDATA, static_cast<LONG_PTR>(colour));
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
    // the operator does; the handlers' G_EventLock turns those away.
    if (was != checked)
        SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(Control_Id(id, index), BN_CLICKED),
                     reinterpret_cast<LPARAM>(box));
}
