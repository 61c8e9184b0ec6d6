// The modal message box on Windows: the system's own, with the wide-character API so that Russian
// texts show as Russian. Reported to the observers first, as on Linux.
#include <windows.h>

#include <string>

#include "Publish.h"
#include "lvx/dialogs/MessageBox.h"

namespace lvx::dialogs {
namespace {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

}  // namespace

MessageBoxResult messageBox(std::string_view text, std::string_view title) {
    detail::publish(
        DialogEvent{DialogEvent::Kind::MessageBox, std::string(text), std::string(title), CloseReason::Code});
    MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_TASKMODAL);
    return MessageBoxResult::Ok;
}

}  // namespace lvx::dialogs
