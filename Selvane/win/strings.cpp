// Conversions between UTF-8, UTF-16 and the ANSI code page.
#include "win/winlayer.h"

namespace {

// The real code page behind CP_ACP, so that an ANSI code page of UTF-8 is
// converted as UTF-8.
UINT resolved(UINT code_page) { return code_page == CP_ACP ? GetACP() : code_page; }

}  // namespace

std::wstring widen(const std::string& text, UINT code_page) {
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

std::string narrow(const std::wstring& text, UINT code_page) {
    if (text.empty()) return std::string();
    code_page = resolved(code_page);
    // No best-fit look-alikes: a character the code page lacks becomes its
    // default character, never another character that names another file.
    const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int size = WideCharToMultiByte(code_page, flags, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(code_page, flags, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                        nullptr, nullptr);
    return bytes;
}

std::optional<std::string> narrow_exactly(const std::wstring& text, UINT code_page) {
    if (text.empty()) return std::string();
    code_page = resolved(code_page);
    const int length = static_cast<int>(text.size());
    if (code_page == CP_UTF8) {
        // only a lone surrogate has no UTF-8 form
        int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                       nullptr, 0, nullptr, nullptr);
        if (size <= 0) return std::nullopt;
        std::string bytes(size, '\0');
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, &bytes[0], size,
                            nullptr, nullptr);
        return bytes;
    }
    BOOL used_default = FALSE;
    int size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(), length,
                                   nullptr, 0, nullptr, &used_default);
    if (size <= 0 || used_default) return std::nullopt;
    std::string bytes(size, '\0');
    WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(), length, &bytes[0], size,
                        nullptr, &used_default);
    // The bytes must read back as the same characters: nothing was replaced
    // by a look-alike, whatever the system's tables count as best fit.
    if (used_default || widen(bytes, code_page) != text) return std::nullopt;
    return bytes;
}

std::string ansi_to_utf8(const std::string& bytes, UINT code_page) {
    return narrow(widen(bytes, code_page));
}

std::string utf8_to_ansi(const std::string& text, UINT code_page) {
    return narrow(widen(text), code_page);
}

bool fits_code_page(const std::string& text, UINT code_page) {
    return narrow_exactly(widen(text), code_page).has_value();
}
