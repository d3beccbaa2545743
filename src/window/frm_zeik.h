#pragma once
// The tool's one window, frm_ZEIK: its controls, start-up and shut-down, the
// option handlers, and the operator of a run. The window procedure only
// routes messages to the members below, which sit in files of one job each:
// the window and its controls, painting, the keyboard, start-up, option
// selection, the run.
#include "flows/start_up.h"
#include "jobs/tax_run.h"
#include "win32/handles.h"
#include "window/layout.h"
#include "window/message_boxes.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class frm_ZEIK : public Message_Boxes {
  public:
    // Creates the window with every control, hidden. Raises AppError when
    // the window or one of its controls or fonts cannot be made.
    frm_ZEIK();
    // Destroys a window that is still there, without Form_Unload (the path
    // of an error that ends the program).
    ~frm_ZEIK();
    frm_ZEIK(const frm_ZEIK&) = delete;
    frm_ZEIK& operator=(const frm_ZEIK&) = delete;

    // Start-up. False when the program ends here without showing the window.
    bool Form_Load();
    void Show();

    // While a run works, the window is disabled and shows its notice, and
    // close requests and the end of the session are refused.
    void Working(bool working) override;

    // Null once the window is gone.
    HWND hwnd() const { return hwnd_; }
    // The child window of an element of a button, check box or frame.
    HWND Control(Ctl id, int index = 0) const;
    // Labels are painted by the form: their caption, background and place.
    const std::wstring& Label_Caption(Ctl id) const;
    COLORREF Label_BackColor(Ctl id) const;
    RECT Label_Rect(Ctl id) const;
    // A flat button's background colour.
    COLORREF Button_BackColor(Ctl id, int index) const;
    // The DPI the window is laid out at.
    int Dpi() const { return dpi_; }

  private:
    static LRESULT CALLBACK Window_Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // The subclass of buttons and check boxes: their keys come here first,
    // and a check box's focus rectangle is drawn over its own painting.
    static LRESULT CALLBACK Control_Proc(HWND control, UINT msg, WPARAM wp, LPARAM lp,
                                         UINT_PTR subclass, DWORD_PTR self);
    LRESULT On_Message(UINT msg, WPARAM wp, LPARAM lp);
    bool On_Create();
    HWND Create_Control(const ControlRow& row, int index);
    // Layout at dpi_: fonts, then every control and label in place, then the
    // window's size for the client area.
    bool Make_Fonts();
    void Place_Controls();
    void Set_Icons();
    void On_Dpi_Changed(int dpi, const RECT& suggested);
    void On_Command(int control_id, int code);

    // Painting: the form's background and labels, flat buttons and frames,
    // and the focus rectangle of a check box after the message msg.
    void On_Paint();
    void Paint_Label(HDC dc, const ControlRow& row);
    void On_Draw_Item(const DRAWITEMSTRUCT& item);
    LRESULT On_Ctl_Color_Static(HDC dc, HWND control);
    static void Paint_Check_Box_Focus(HWND box, UINT msg);

    // Keyboard: Tab and Shift+Tab move the focus, Enter clicks.
    bool On_Key(HWND control, WPARAM key);
    void Move_Focus(HWND from, bool backwards);
    bool Can_Take_Focus(HWND control) const;
    // Keeps the focused control while another window (a message box) is
    // active and gives it back; true when handled.
    bool On_Activate(bool active);

    // Start-up and shut-down.
    void Form_Unload();
    // Unloads the window (Form_Unload, then the window goes) and ends the
    // program's message loop with the exit code.
    void Unload(int exit_code = 0);
    void SSCommand5_Click();
    void Timer1_Timer();
    void Centre();

    // Option selection.
    void SSCommand1_Click(int16_t Index);
    void SSCommand2_Click(int16_t Index);
    void SSCommand3_Click(int16_t Index);
    void SSCommand6_Click(int16_t Index);
    void Check1_Click(int16_t Index);
    void Check2_Click(int16_t Index);
    void Check3_Click(int16_t Index);
    void Check4_Click(int16_t Index);
    void Check_Job();
    void Tax_Category_Click(Ctl buttons, Ctl boxes, int16_t& choice, int16_t Index);
    bool Exclusive_Tax_Chosen() const;
    void Rounding_Click(Ctl buttons, Ctl boxes, int16_t& choice, int16_t Index);
    void Clear_Row(Ctl buttons, Ctl boxes);
    void Mark(Ctl buttons, Ctl boxes, int16_t Index);
    class EventLock;

    // The run.
    void SSCommand4_Click();

    // Control properties, as the handlers change them.
    void Set_BackColor(Ctl id, int index, COLORREF colour);
    void Set_Caption(Ctl id, int index, const std::wstring& text);
    void Set_Visible(Ctl id, bool visible);
    void Set_Enabled(Ctl id, bool enabled);
    void Set_Check(Ctl id, int index, bool checked);

    struct ControlState {
        HWND hwnd = nullptr;
        COLORREF back = 0; // flat buttons only
    };
    struct LabelState {
        std::wstring caption;
        COLORREF back = 0;
        RECT rect{};
    };

    HWND hwnd_ = nullptr;
    int dpi_ = 96;
    std::wstring face_;
    std::array<std::array<ControlState, kMaxElements>, kCtlCount> controls_{};
    std::array<LabelState, kCtlCount> labels_; // rows of kind Label only
    std::array<unique_hfont, kCtlCount> fonts_;
    unique_hicon small_icon_, big_icon_;
    std::vector<Element> tab_order_ = Tab_Order();
    HWND focus_ = nullptr; // the focused control while another window is active
    bool running_ = false;
    Shop shop_;              // what start-up found, with the main connection
    RunChoices choices_;     // what the operator chose
    int16_t event_lock_ = 0; // kLocked while a handler turns check-box clicks away
};
