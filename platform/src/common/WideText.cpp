#include "common/WideText.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace lumo::platform {

size_t WideLength(const WCHAR* text) noexcept
{
    if (!text)
        return 0;
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at the front of text and the units it takes: a pair of surrogates is one,
// an unpaired surrogate U+FFFD.
char32_t FrontCodePoint(WideView text, size_t& units, bool& replaced) noexcept
{
    const char32_t c = text[0];
    units = 1;
    replaced = false;
    if (c >= 0xD800 && c <= 0xDBFF && text.size() > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        replaced = true;
        return kReplacement;
    }
    return c;
}

size_t Utf8Length(char32_t cp) noexcept
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// Writes the code point's Utf8Length(cp) bytes at out.
void WriteUtf8(char32_t cp, char* out) noexcept
{
    const size_t length = Utf8Length(cp);
    static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (size_t k = length - 1; k > 0; --k) {
        out[k] = static_cast<char>(0x80 | (cp & 0x3F));
        cp >>= 6;
    }
    out[0] = static_cast<char>(kLead[length] | cp);
}

// Narrows the text's leading run of ASCII into out, which has room for the whole text; its
// length. Four characters at a time where the machine stores them low byte first.
size_t NarrowLeadingAscii(WideView text, char* out) noexcept
{
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= text.size(); i += 4) {
            uint64_t units;
            std::memcpy(&units, text.data() + i, sizeof units);
            if (units & 0xFF80FF80FF80FF80u)
                break;
            const uint32_t bytes = static_cast<uint32_t>((units & 0xFF) | ((units >> 8) & 0xFF00) |
                                                         ((units >> 16) & 0xFF0000) | ((units >> 24) & 0xFF000000));
            std::memcpy(out + i, &bytes, sizeof bytes);
        }
    }
    for (; i < text.size() && text[i] < 0x80; ++i)
        out[i] = static_cast<char>(text[i]);
    return i;
}

}  // namespace

size_t EncodeUtf8Into(WideView& text, char* out, size_t room, bool* valid) noexcept
{
    size_t written = NarrowLeadingAscii(text.substr(0, room), out);
    size_t consumed = written;
    while (consumed < text.size()) {
        size_t units = 1;
        bool replaced = false;
        const char32_t cp = FrontCodePoint(text.substr(consumed), units, replaced);
        const size_t length = Utf8Length(cp);
        if (written + length > room)
            break;
        if (replaced && valid)
            *valid = false;
        WriteUtf8(cp, out + written);
        written += length;
        consumed += units;
        // The ASCII run that follows, as far as room allows.
        const size_t run = NarrowLeadingAscii(text.substr(consumed, room - written), out + written);
        written += run;
        consumed += run;
    }
    text.remove_prefix(consumed);
    return written;
}

std::string ToUtf8(WideView text, bool* valid)
{
    if (valid)
        *valid = true;
    // Room for ASCII, the usual text; more as the rest needs it.
    std::string out(text.size(), '\0');
    size_t written = 0;
    while (!text.empty()) {
        if (out.size() - written < 4)
            out.resize(out.size() + out.size() / 2 + 16);
        written += EncodeUtf8Into(text, out.data() + written, out.size() - written, valid);
    }
    out.resize(written);
    return out;
}

namespace {

constexpr size_t kAsciiBlock = 8;

// Whether the kAsciiBlock bytes at bytes are all ASCII.
bool IsAsciiBlock(const char* bytes) noexcept
{
    uint64_t block;
    std::memcpy(&block, bytes, sizeof block);
    return (block & 0x8080808080808080u) == 0;
}

// Decodes text, handing each UTF-16 unit to emit, and each block of kAsciiBlock ASCII bytes,
// the usual text, to emitAscii; whether no replacement was needed.
template <class Emit, class EmitAscii>
bool DecodeUtf8(std::string_view text, Emit&& emit, EmitAscii&& emitAscii)
{
    bool ok = true;
    const auto emitCodePoint = [&](char32_t cp) {
        if (cp < 0x10000) {
            emit(static_cast<char16_t>(cp));
        } else {
            cp -= 0x10000;
            emit(static_cast<char16_t>(0xD800 + (cp >> 10)));
            emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        if (i + kAsciiBlock <= text.size() && IsAsciiBlock(text.data() + i)) {
            emitAscii(text.data() + i);
            i += kAsciiBlock;
            continue;
        }
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            emit(static_cast<char16_t>(b));
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, minimum = 0x10000;
        } else {
            emitCodePoint(kReplacement);
            ok = false;
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= static_cast<size_t>(extra); ++j) {
            if (i + j >= text.size() || (static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        }
        if (j <= static_cast<size_t>(extra) || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            emitCodePoint(kReplacement);
            ok = false;
            i += j;
            continue;
        }
        emitCodePoint(cp);
        i += j;
    }
    return ok;
}

}  // namespace

WideString FromUtf8(std::string_view text, bool* valid)
{
    WideString out;
    out.reserve(text.size());
    const bool ok = DecodeUtf8(
        text, [&](char16_t unit) { out.push_back(unit); },
        [&](const char* ascii) { out.append(ascii, ascii + kAsciiBlock); });
    if (valid)
        *valid = ok;
    return out;
}

size_t Utf16Length(std::string_view text) noexcept
{
    size_t length = 0;
    DecodeUtf8(
        text, [&](char16_t) { ++length; }, [&](const char*) { length += kAsciiBlock; });
    return length;
}

void DecodeUtf8Into(std::string_view text, char16_t* out) noexcept
{
    DecodeUtf8(
        text, [&](char16_t unit) { *out++ = unit; },
        [&](const char* ascii) {
            for (size_t k = 0; k < kAsciiBlock; ++k)
                out[k] = static_cast<unsigned char>(ascii[k]);
            out += kAsciiBlock;
        });
}

WCHAR FoldAscii(WCHAR c) noexcept
{
    return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c - u'A' + u'a') : c;
}

bool EqualsIgnoreAsciiCase(WideView a, WideView b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

}  // namespace lumo::platform
