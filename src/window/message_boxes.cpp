#include "window/message_boxes.h"

#include "win32/system.h"
#include "window/layout.h"

#include <windows.h>

bool Message_Boxes::Confirm(const std::wstring& question) {
    return Show_Message(question, kFormCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1) ==
           IDYES;
}

void Message_Boxes::Notice(const std::wstring& text) {
    Show_Message(text, kFormCaption, MB_OK);
}

void Message_Boxes::Report(const std::wstring& text, Severity severity) {
    Show_Message(text, kFormCaption,
                 MB_OK | (severity == Severity::Error ? MB_ICONERROR : MB_ICONEXCLAMATION));
}
