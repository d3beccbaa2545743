// Option selection: the tax category of menus and products (a choice that a
// second click clears), the rounding unit and method of exclusive tax, and
// whether "実行" can be used. Each button has a check box that mirrors it.
#include "window/frm_zeik.h"

#include "win32/system.h"
#include "jobs/tax_run.h"

#include <utility>

namespace {

// While a handler runs, the check-box clicks its own changes raise are
// turned away.
constexpr int16_t kLocked = 9;

bool names_option(int16_t code) {
    return code >= 0 && code < kMaxElements;
}

} // namespace

// Turns away the check-box clicks for a handler's duration and puts back the
// lock it found, so that a nested handler leaves its caller locked.
class frm_ZEIK::EventLock {
  public:
    explicit EventLock(int16_t& lock) : lock_(lock), saved_(std::exchange(lock, kLocked)) {}
    ~EventLock() { lock_ = saved_; }
    EventLock(const EventLock&) = delete;
    EventLock& operator=(const EventLock&) = delete;

  private:
    int16_t& lock_;
    int16_t saved_;
};

void frm_ZEIK::SSCommand1_Click(int16_t Index) {
    Tax_Category_Click(Ctl::SSCommand1, Ctl::Check1, choices_.menus, Index);
}

void frm_ZEIK::SSCommand2_Click(int16_t Index) {
    Tax_Category_Click(Ctl::SSCommand2, Ctl::Check2, choices_.products, Index);
}

void frm_ZEIK::SSCommand3_Click(int16_t Index) {
    Rounding_Click(Ctl::SSCommand3, Ctl::Check3, choices_.rounding_unit, Index);
}

void frm_ZEIK::SSCommand6_Click(int16_t Index) {
    Rounding_Click(Ctl::SSCommand6, Ctl::Check4, choices_.rounding_method, Index);
}

void frm_ZEIK::Check1_Click(int16_t Index) {
    if (event_lock_ == 0)
        SSCommand1_Click(Index);
}

void frm_ZEIK::Check2_Click(int16_t Index) {
    if (event_lock_ == 0)
        SSCommand2_Click(Index);
}

void frm_ZEIK::Check3_Click(int16_t Index) {
    if (event_lock_ == 0)
        SSCommand3_Click(Index);
}

void frm_ZEIK::Check4_Click(int16_t Index) {
    if (event_lock_ == 0)
        SSCommand6_Click(Index);
}

bool frm_ZEIK::Exclusive_Tax_Chosen() const {
    return choices_.menus == kExclusiveTax || choices_.products == kExclusiveTax;
}

void frm_ZEIK::Tax_Category_Click(Ctl buttons, Ctl boxes, int16_t& choice, int16_t Index) {
    EventLock lock(event_lock_);
    Clear_Row(buttons, boxes);
    if (Index == choice) {
        choice = kNoChoice;
    } else {
        choice = Index;
        Mark(buttons, boxes, Index);
    }
    if (!Exclusive_Tax_Chosen()) {
        Set_Visible(Ctl::Frame1, true);
    } else {
        Set_Visible(Ctl::Frame1, false);
        SSCommand3_Click(choices_.rounding_unit);
        SSCommand6_Click(choices_.rounding_method);
    }
    Check_Job();
}

void frm_ZEIK::Rounding_Click(Ctl buttons, Ctl boxes, int16_t& choice, int16_t Index) {
    EventLock lock(event_lock_);
    Clear_Row(buttons, boxes);
    choice = Index;
    Mark(buttons, boxes, Index);
    Check_Job();
}

void frm_ZEIK::Clear_Row(Ctl buttons, Ctl boxes) {
    for (int i = 0; i < kMaxElements; ++i) {
        Set_BackColor(buttons, i, kNotChosenColour);
        Set_Check(boxes, i, false);
    }
}

void frm_ZEIK::Mark(Ctl buttons, Ctl boxes, int16_t Index) {
    // A stored rounding code outside 0 to 2 names no button: none is marked.
    if (!names_option(Index))
        return;
    Set_BackColor(buttons, Index, kChosenColour);
    Set_Check(boxes, Index, true);
}

void frm_ZEIK::Check_Job() {
    bool can_run = choices_.menus != kNoChoice || choices_.products != kNoChoice;
    // A run would write the rounding codes: each must name one of its options.
    if (Exclusive_Tax_Chosen() &&
        !(names_option(choices_.rounding_unit) && names_option(choices_.rounding_method)))
        can_run = false;
    Set_Enabled(Ctl::SSCommand4, can_run);
    Do_Events();
}
