/*
 * Builds the names an extraction writes. Layer names are decoded as UTF-8, filtered to safe
 * characters and capped at 40 characters, then put after a zero-padded index to form image and
 * mask file names. Windows device names get a '_' after their base name in both file names and
 * folder names. writtenName and temporaryName recognise these names among a folder's files, with
 * or without a ".tmp-" suffix.
 */
#include "FileNames.h"

#include <algorithm>
#include <cstdio>

#include "lvx/Utf8.h"

namespace lvx::output {

namespace {

constexpr size_t kMaxNameCharacters = 40;

bool keptAscii(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// Characters beyond ASCII that a file name should not hold: controls, spaces of every width, the
// invisible ones and those that reorder the text around them (a name could otherwise show as another).
bool droppedBeyondAscii(char32_t c) {
    // Called only for characters at or above 0x80, so the first test covers 0x80 to 0x9F and then
    // 0xA0 itself.
    return c < 0xA0 || c == 0xA0 || c == 0xAD || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) ||
           (c >= 0x200E && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) ||
           c == 0x3000 || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFF);
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string numberedName(const char* kind, int32_t index, std::string_view name) {
    char prefix[32];
    // Kind "layer", index 7 and name "Bg" give "layer-007-Bg.png"; an index over 999 simply prints
    // more digits.
    std::snprintf(prefix, sizeof prefix, "%s-%03d", kind, static_cast<int>(index));
    const std::string safe = sanitizeLayerName(name);
    return safe.empty() ? std::string(prefix) + ".png" : std::string(prefix) + "-" + safe + ".png";
}

// Accepts only a non-empty run of ASCII letters, digits and '-' after ".tmp-".
bool suffixCharacters(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

// A device name gets '_' after its base name ("CON.x" -> "CON_.x").
std::string withoutDeviceName(std::string name) {
    if (!reservedOnWindows(name)) return name;
    // Without a dot the '_' goes at the end, so "nul" becomes "nul_".
    const size_t dot = std::min(name.find('.'), name.size());
    return name.substr(0, dot) + "_" + name.substr(dot);
}

}  // namespace

bool reservedOnWindows(std::string_view name) {
    // Only the part before the first dot counts, upper-cased: "com1.txt" gives COM1 and is
    // reserved, while "COM10" and "COM" are not.
    std::string base;
    for (char c : name.substr(0, name.find('.')))
        base.push_back(upper(c));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    if (!base.starts_with("COM") && !base.starts_with("LPT")) return false;
    const std::string_view number = std::string_view(base).substr(3);
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

std::string sanitizeLayerName(std::string_view name) {
    std::string out;
    size_t characters = 0;
    bool pendingGap = false;  // a run of dropped characters, written as '_' before the next kept one
    for (size_t at = 0; at < name.size() && characters < kMaxNameCharacters;) {
        // An undecodable sequence becomes kReplacementCharacter and is judged like any other
        // character.
        const char32_t c = lvx::DecodeUtf8(name, at).value_or(lvx::kReplacementCharacter);
        const bool kept = c < 0x80 ? keptAscii(c) : !droppedBeyondAscii(c);
        if (!kept) {
            pendingGap = true;
            continue;
        }
        // Leading '_' and '.' are dropped, so a gap before the first kept character is too.
        const bool leading = out.empty();
        if (leading && (c == '_' || c == '.')) continue;
        // A gap becomes one '_' only between kept characters, and never right after a kept '_'.
        // For example, "  My layer!" gives "My_layer": the leading gap and the trailing '!' leave
        // nothing.
        if (pendingGap && !leading && out.back() != '_') {
            out.push_back('_');
            ++characters;
            // The '_' counts toward the 40, and the cap can end the name on it; the trailing trim
            // below then removes it.
            if (characters == kMaxNameCharacters) break;
        }
        pendingGap = false;
        lvx::AppendUtf8(out, c);
        ++characters;
    }
    while (!out.empty() && (out.back() == '_' || out.back() == '.'))
        out.pop_back();
    return withoutDeviceName(std::move(out));
}

std::string imageFileName(int32_t index, std::string_view name) {
    if (index < 0) return "merged.png";
    return numberedName("layer", index, name);
}

std::string maskFileName(int32_t index, std::string_view name) {
    return numberedName("mask", index, name);
}

bool writtenName(std::string_view name) {
    const size_t mark = name.rfind(".tmp-");
    // "layer-001.png.tmp-a1B2" is judged as "layer-001.png"; a suffix with other characters stays
    // part of the name.
    if (mark != std::string_view::npos && suffixCharacters(name.substr(mark + 5)))
        name = name.substr(0, mark);
    return name == "merged.png" || name == kManifestFileName ||
           ((name.starts_with("layer-") || name.starts_with("mask-")) && name.ends_with(".png"));
}

bool temporaryName(std::string_view name) {
    const size_t mark = name.rfind(".tmp-");
    return mark != std::string_view::npos && suffixCharacters(name.substr(mark + 5)) &&
           writtenName(name.substr(0, mark));
}

std::string safeFolderName(std::string name) {
    name = withoutDeviceName(std::move(name));
    // Runs after the device check, so "con." becomes "con_." and then "con_._".
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.push_back('_');
    return name;
}

std::string documentFolderName(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
    // ".psd" has an empty stem and "photo" has no extension, so both keep the whole name plus
    // ".out".
    if (stem.empty() || stem == "." || stem == ".." || stem == fileName)
        return safeFolderName(std::string(fileName) + ".out");
    return safeFolderName(std::string(stem));
}

}  // namespace lvx::output
