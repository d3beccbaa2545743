#pragma once
// The main window's controls as one table that reads like the layout it
// implements: kind, design-time caption, position and size in twips,
// colours, font and stacking order (topmost first).
#include <windows.h>

#include <span>
#include <vector>

// Every control of frm_ZEIK, topmost first.
enum class Ctl {
    Command1,   // "処理中です": the notice shown while a run is in progress
    Frame1,     // the cover over the rounding group while exclusive tax is not chosen
    Check4,     // mirrors of the rounding methods
    SSCommand6, // rounding method: down, up, half up
    Check3,     // mirrors of the rounding units
    SSCommand3, // rounding unit: below 1, 10 or 100 yen
    Check2,     // mirrors of the products' tax categories
    Check1,     // mirrors of the menus' tax categories
    SSCommand2, // tax category of the retail products: exclusive, inclusive, exempt
    SSCommand1, // tax category of the technique menus: exclusive, inclusive, exempt
    SSCommand4, // "実行": the run
    SSCommand5, // "終了": ends the tool without changing anything
    Label7,     // the note beside the rounding group
    Label4,     // the caution about slip correction, set at start-up
    Label8,     // "注意：", the caution's heading, blinking
    Label3,     // the rounding group's heading
    Label2,     // the rounding group's bordered panel
    Label1,     // what the tool does, set at start-up
    Label6,     // the panel beneath everything but the title
    Label5,     // the title "ゼノワ"
};
constexpr int kCtlCount = static_cast<int>(Ctl::Label5) + 1;
// The indexed arrays have three elements: one per tax category, rounding
// unit or rounding method.
constexpr int kMaxElements = 3;

enum class Kind {
    FlatButton, // button with a background colour of its own, owner-drawn
    CheckBox,   // check box without caption text
    Frame,      // frame without caption
    Label,      // painted by the form itself, beneath every windowed control
};

// Label looks, and the state at creation.
enum Style : unsigned {
    kPlain = 0,
    kTransparent = 1, // shows what lies beneath it
    kBorder = 2,      // single border
    kCentred = 4,
    kHidden = 8,
    kDisabled = 16,
};

// A colour is an RGB value or a system colour: kSysColour | COLOR_....
constexpr COLORREF kSysColour = 0x80000000;
COLORREF Resolve_Colour(COLORREF colour);

struct FontSpec {
    double points = 0; // 0: no text, no font of its own
    bool bold = false;
    bool italic = false;
};

struct ControlRow {
    Ctl id;
    Kind kind;
    int count; // 1, or 3 for the indexed arrays (elements 0, 1, 2)
    const wchar_t* caption[kMaxElements];
    int left[kMaxElements]; // twips; a single control uses element 0
    int top[kMaxElements];
    int width, height;
    COLORREF back, fore;
    FontSpec font;
    unsigned style;
};

// The whole table, topmost first.
std::span<const ControlRow> Layout();
const ControlRow& Layout_Row(Ctl id);

// Child-window ids: one per element.
int Control_Id(Ctl id, int index);
// The control and element of a child-window id; false for an unknown id.
bool Find_Control(int control_id, Ctl& id, int& index);

// The window itself.
constexpr const wchar_t* kFormCaption = L"ゼノワ";
constexpr int kFormClientWidth = 11880; // twips
constexpr int kFormClientHeight = 8340;
constexpr COLORREF kFormBackColour = RGB(0, 128, 128);
constexpr UINT_PTR kTimer1Id = 1;
constexpr UINT kTimer1Interval = 800; // ms

// Option buttons: not chosen, chosen.
constexpr COLORREF kNotChosenColour = RGB(206, 255, 206);
constexpr COLORREF kChosenColour = RGB(156, 207, 255);

// Twips to pixels at dpi (1440 twips to the inch): the one conversion that
// every position, size and font height of the window goes through.
int Twips_To_Pixels(int twips, int dpi);
// A control's rectangle in pixels.
RECT Control_Rect(const ControlRow& row, int index, int dpi);
// A font height as CreateFontW takes it: minus the character height in
// pixels (a point is 20 twips).
int Font_Height(double points, int dpi);

// One element of a control.
struct Element {
    Ctl id;
    int index;
    bool operator==(const Element&) const = default;
};
// The buttons and check boxes in reading order, the order in which Tab
// moves the focus: line by line from the top, each line from the left. A
// control starts a new line unless its vertical middle lies within the
// first control of the current line.
std::vector<Element> Tab_Order();
