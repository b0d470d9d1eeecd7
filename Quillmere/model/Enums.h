/*
 * Ties each enumerator to its stored text by position. rawValue() uses the enumerator's number as
 * an index into the raw array of its EnumTable, and fromRaw() searches that array and casts the
 * index back. The enumerators and strings must therefore stay in the same order, numbered from 0
 * without gaps.
 */
#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// The record enumerations. Records store rawValue() in a text field ending in "Raw"; fromRaw() matches
// the whole string exactly and never substitutes a default (the records' typed views do that).

enum class ResourceKind { pdf, youtube, web };
enum class ResourceStatus { toStudy, inProgress, done };
enum class HighlightCategory { keyIdea, confusing, example };
enum class CaptureKind { thought, lookup };
enum class FocusMode { softShield, lock };

namespace detail {
// Declared without a body, so using these templates with an enumeration that has no table fails to
// compile.
template <typename E> struct EnumTable;

template <> struct EnumTable<ResourceKind> {
    static constexpr std::array<const char*, 3> raw{"pdf", "youtube", "web"};
    static constexpr ResourceKind fallback = ResourceKind::web;
};
// A new status needs an enumerator and a string at the same position, and the array size raised.
template <> struct EnumTable<ResourceStatus> {
    static constexpr std::array<const char*, 3> raw{"toStudy", "inProgress", "done"};
    static constexpr ResourceStatus fallback = ResourceStatus::toStudy;
};
template <> struct EnumTable<HighlightCategory> {
    static constexpr std::array<const char*, 3> raw{"keyIdea", "confusing", "example"};
    static constexpr HighlightCategory fallback = HighlightCategory::keyIdea;
};
template <> struct EnumTable<CaptureKind> {
    static constexpr std::array<const char*, 2> raw{"thought", "lookup"};
    static constexpr CaptureKind fallback = CaptureKind::thought;
};
template <> struct EnumTable<FocusMode> {
    // The stored text for softShield is "soft", the one text here that differs from its
    // enumerator's name.
    static constexpr std::array<const char*, 2> raw{"soft", "lock"};
    static constexpr FocusMode fallback = FocusMode::softShield;
};
} // namespace detail

template <typename E> QString rawValue(E value) {
    // The value must be a declared enumerator, as the index is not checked. inProgress has number
    // 1 and gives "inProgress".
    return QString::fromLatin1(detail::EnumTable<E>::raw[static_cast<size_t>(value)]);
}

template <typename E> std::optional<E> fromRaw(const QString& raw) {
    const auto& table = detail::EnumTable<E>::raw;
    for (size_t i = 0; i < table.size(); ++i) {
        // The comparison is case-sensitive, so "PDF" does not match "pdf".
        if (raw == QLatin1String(table[i])) return static_cast<E>(i);
    }
    return std::nullopt;
}

// The case a field holding an unmatched string reads as: the case of the field's default.
template <typename E> E fromRawOrDefault(const QString& raw) {
    return fromRaw<E>(raw).value_or(detail::EnumTable<E>::fallback);
}

// Lists the cases in declaration order, taking their number from the table.
template <typename E> QList<E> allCasesOf() {
    QList<E> cases;
    for (size_t i = 0; i < detail::EnumTable<E>::raw.size(); ++i)
        cases.append(static_cast<E>(i));
    return cases;
}

// Only these three list their cases.
inline QList<ResourceStatus> allResourceStatuses() {
    return allCasesOf<ResourceStatus>();
}
inline QList<HighlightCategory> allHighlightCategories() {
    return allCasesOf<HighlightCategory>();
}
inline QList<FocusMode> allFocusModes() {
    return allCasesOf<FocusMode>();
}

// The cast to int selects Qt's own overload; passing v on unchanged would call this function
// again.
inline size_t qHash(ResourceStatus v, size_t seed = 0) {
    return ::qHash(static_cast<int>(v), seed);
}
inline size_t qHash(HighlightCategory v, size_t seed = 0) {
    return ::qHash(static_cast<int>(v), seed);
}
inline size_t qHash(CaptureKind v, size_t seed = 0) {
    return ::qHash(static_cast<int>(v), seed);
}
inline size_t qHash(FocusMode v, size_t seed = 0) {
    return ::qHash(static_cast<int>(v), seed);
}
