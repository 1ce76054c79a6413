// Conversions between UTF-8, UTF-16 and the ANSI code page.
#include "win/winlayer.h"

std::wstring widen(const std::string& text, UINT code_page) {
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

std::string narrow(const std::wstring& text, UINT code_page) {
    if (text.empty()) return std::string();
    int size = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size,
                        nullptr, nullptr);
    return bytes;
}

std::string ansi_to_utf8(const std::string& bytes, UINT code_page) {
    return narrow(widen(bytes, code_page));
}

std::string utf8_to_ansi(const std::string& text, UINT code_page) {
    return narrow(widen(text), code_page);
}
