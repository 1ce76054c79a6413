// The common open and save dialog, configured from the selection.
#include "win/winlayer.h"

#include <commdlg.h>

#include <algorithm>

namespace {

// Room for the chosen path, in UTF-16 units: the longest path Win32 knows.
const size_t file_name_capacity = 32768;

}  // namespace

std::wstring dialog_filter(const std::string& filter_text) {
    std::wstring filter = widen(filter_text);
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    return filter;
}

DialogReply show_file_dialog(const Selection& selection) {
    const std::wstring filter = dialog_filter(selection.filter_text);
    const std::wstring folder = widen(selection.initial_folder);
    const std::wstring extension = widen(selection.default_extension);
    std::wstring initial_name = widen(selection.initial_file_name);
    initial_name.resize(std::min(initial_name.size(), file_name_capacity - 1));

    std::vector<wchar_t> file(file_name_capacity, L'\0');
    std::copy(initial_name.begin(), initial_name.end(), file.begin());

    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = nullptr;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // The one flag the program chooses; the dialog's own defaults do the rest.
    dialog.Flags = selection.overwrite_prompt ? OFN_OVERWRITEPROMPT : 0;

    const BOOL chosen = selection.open_mode ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
    if (chosen) return {DialogOutcome::ok, narrow(file.data())};
    // No error code after a return without choice means the user cancelled.
    return {CommDlgExtendedError() == 0 ? DialogOutcome::cancel : DialogOutcome::failure, ""};
}
