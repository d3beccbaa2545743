// Painting of the window: its background and labels, the flat buttons and
// frames it draws for their controls, and the focus rectangle of a check box.
#include "window/frm_zeik.h"

#include <ranges>

namespace {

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

void draw_flat_button(const DRAWITEMSTRUCT& item, COLORREF back, int dpi) {
    const HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    fill(dc, rect, back);
    DrawEdge(dc, &rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

    RECT text_rect = rect;
    const int text_inset = Twips_To_Pixels(kTextInset, dpi);
    InflateRect(&text_rect, -text_inset, -text_inset);
    if (pressed)
        OffsetRect(&text_rect, 1, 1);
    const std::wstring text = window_text(item.hwndItem);
    {
        const scoped_select font(
            dc, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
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
    }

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
    const unique_hdc_window window(box);
    const unique_hpen pen(CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNTEXT)));
    if (!pen)
        return;
    const scoped_select selected_pen(window.get(), pen.get());
    const scoped_select hollow(window.get(), GetStockObject(NULL_BRUSH));
    SetBkMode(window.get(), TRANSPARENT);
    Rectangle(window.get(), rect.left, rect.top, rect.right, rect.bottom);
}

void draw_frame(const DRAWITEMSTRUCT& item, COLORREF back) {
    RECT rect = item.rcItem;
    fill(item.hDC, rect, back);
    DrawEdge(item.hDC, &rect, EDGE_ETCHED, BF_RECT);
}

} // namespace

void frm_ZEIK::On_Paint() {
    const unique_hdc_paint paint(hwnd_);
    RECT client;
    GetClientRect(hwnd_, &client);
    fill(paint.get(), client, kFormBackColour);
    SetBkMode(paint.get(), TRANSPARENT);
    // Bottom first, so that each label lies on those beneath it.
    for (const ControlRow& row : Layout() | std::views::reverse)
        if (row.kind == Kind::Label)
            Paint_Label(paint.get(), row);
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
    const scoped_select selected_font(dc, font);
    SetTextColor(dc, Resolve_Colour(row.fore));
    DrawTextW(dc, label.caption.c_str(), -1, &rect,
              DT_WORDBREAK | DT_NOPREFIX | ((row.style & kCentred) ? DT_CENTER : DT_LEFT));
}

void frm_ZEIK::On_Draw_Item(const DRAWITEMSTRUCT& item) {
    Ctl id;
    int index = 0;
    if (!Find_Control(static_cast<int>(item.CtlID), id, index))
        return;
    if (Layout_Row(id).kind == Kind::Frame)
        draw_frame(item, Layout_Row(id).back);
    else
        draw_flat_button(item, Button_BackColor(id, index), dpi_);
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

void frm_ZEIK::Paint_Check_Box_Focus(HWND box, UINT msg) {
    if (!is_check_box(box))
        return;
    switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(box, nullptr, TRUE);
        break;
    case WM_PAINT:
    case BM_SETCHECK:
    case BM_SETSTATE:
        // The box has just painted itself.
        if (GetFocus() == box)
            draw_check_box_focus(box);
        break;
    }
}
