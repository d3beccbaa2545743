// The window itself: creation from the layout table, message routing,
// painting of labels and flat buttons, and the control properties that the
// handlers change.
#include "window/frm_zeik.h"

#include "common/error.h"
#include "window/error_report.h"

#include <cwchar>
#include <ranges>

namespace {

constexpr const wchar_t* kClassName = L"Zenowa.frm_ZEIK";
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc() { ReleaseDC(nullptr, dc); }
};

struct PaintScope {
    explicit PaintScope(HWND hwnd) : hwnd(hwnd) { dc = BeginPaint(hwnd, &ps); }
    ~PaintScope() { EndPaint(hwnd, &ps); }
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

void draw_flat_button(const DRAWITEMSTRUCT& item) {
    const HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    fill(dc, rect, Button_BackColor(item.hwndItem));
    DrawEdge(dc, &rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

    RECT text_rect = rect;
    InflateRect(&text_rect, -3, -3);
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
        InflateRect(&focus, -4, -4);
        DrawFocusRect(dc, &focus);
    }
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
    {
        ScreenDc screen;
        dpi_ = GetDeviceCaps(screen.dc, LOGPIXELSY);
    }
    RECT frame{0, 0, Twips_To_Pixels(kFormClientWidth, dpi_),
               Twips_To_Pixels(kFormClientHeight, dpi_)};
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
    const HWND hwnd =
        CreateWindowExW(0, kClassName, kFormCaption, kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                        GetModuleHandleW(nullptr), this);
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

LRESULT frm_ZEIK::On_Message(UINT msg, WPARAM wp, LPARAM lp) {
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
    case WM_CLOSE:
        // A run ends by itself; closing halfway would cut it short.
        if (!running_)
            Unload();
        return 0;
    case WM_QUERYENDSESSION:
        return running_ ? FALSE : TRUE;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

bool frm_ZEIK::On_Create() {
    const std::wstring face = gothic_face();
    for (const ControlRow& row : Layout()) {
        const int n = static_cast<int>(row.id);
        if (row.font.points > 0) {
            fonts_[n].reset(CreateFontW(
                Font_Height(row.font.points, dpi_), 0, 0, 0, row.font.bold ? FW_BOLD : FW_NORMAL,
                row.font.italic, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, face.c_str()));
            if (!fonts_[n])
                return false;
        }
        if (row.kind == Kind::Label) {
            labels_[n] = {row.caption[0] ? row.caption[0] : L"", row.back,
                          Control_Rect(row, 0, dpi_)};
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
    return true;
}

HWND frm_ZEIK::Create_Control(const ControlRow& row, int index) {
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    if (!(row.style & kHidden))
        style |= WS_VISIBLE;
    if (row.style & kDisabled)
        style |= WS_DISABLED;
    const wchar_t* window_class = L"BUTTON";
    switch (row.kind) {
    case Kind::FlatButton:
        style |= BS_OWNERDRAW;
        break;
    case Kind::CheckBox:
        style |= BS_AUTOCHECKBOX;
        break;
    case Kind::Frame:
        window_class = L"STATIC";
        style |= SS_OWNERDRAW;
        break;
    case Kind::Label:
        return nullptr;
    }
    const RECT r = Control_Rect(row, index, dpi_);
    const HWND control =
        CreateWindowExW(0, window_class, row.caption[index] ? row.caption[index] : L"", style,
                        r.left, r.top, r.right - r.left, r.bottom - r.top, hwnd_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(Control_Id(row.id, index))),
                        GetModuleHandleW(nullptr), nullptr);
    if (!control)
        return nullptr;
    if (const HFONT font = fonts_[static_cast<int>(row.id)].get())
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (row.kind == Kind::FlatButton)
        SetWindowLongPtrW(control, GWLP_USERDATA, static_cast<LONG_PTR>(row.back));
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
        draw_flat_button(item);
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
