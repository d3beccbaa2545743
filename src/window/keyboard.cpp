// The window from the keyboard, as a dialog works: Tab and Shift+Tab move the
// focus through the controls that can take it, Enter clicks, and the focus
// comes back to its control after a message box.
#include "window/frm_zeik.h"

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
