// A stream the filer wrote, taken apart into its components (class, name, properties with the bytes
// of their values, children) and put together again: a test can see which properties were written
// and hand the reader the same properties in another order.
#pragma once

#include "platform/rtl/Exceptions.h"
#include "platform/ui/Filer.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TStreamedComponent {
    std::string ClassName;
    std::string Name;
    // Each property's name and its value as written (the type byte and its data).
    std::vector<std::pair<std::string, std::string>> Properties;
    // Components owned by this one, in the order the stream lists them.
    std::vector<TStreamedComponent> Children;

    bool Writes(const std::string& property) const {
        return std::any_of(Properties.begin(), Properties.end(),
                           [&](const auto& p) { return p.first == property; });
    }
    // The properties written under a prefix ("Font." for an owned persistent's).
    bool WritesUnder(const std::string& prefix) const {
        // rfind from position 0 can only match at the start, so this is a prefix test:
        // "Font.Color" matches "Font." but "MyFont.Color" does not.
        return std::any_of(Properties.begin(), Properties.end(),
                           [&](const auto& p) { return p.first.rfind(prefix, 0) == 0; });
    }
    // Looks at direct children only and returns the first with the name, or nullptr.
    const TStreamedComponent* Child(const std::string& name) const {
        for (const TStreamedComponent& c : Children)
            if (c.Name == name) return &c;
        return nullptr;
    }
    // This component or the first of its descendants with the name.
    const TStreamedComponent* Find(const std::string& name) const {
        // Parent before children, depth first, so with duplicate names the one met first in stream
        // order wins.
        if (Name == name) return this;
        for (const TStreamedComponent& c : Children)
            if (const TStreamedComponent* found = c.Find(name)) return found;
        return nullptr;
    }
};

namespace component_stream {

// Walks the bytes with a cursor; every read checks the bytes left first and throws EReadError
// instead of reading past the end.
class TParser {
public:
    explicit TParser(const std::string& bytes) : s_(bytes) {}

    TStreamedComponent Root() {
        // compare with a count beyond the end compares fewer characters, so a stream shorter than
        // four bytes fails here too.
        if (s_.compare(0, 4, "VXF1") != 0) throw EReadError("Invalid stream format");
        at_ = 4;
        TStreamedComponent root = Component(Str());
        // Trailing bytes are refused, so parsing and ComponentStreamBytes reproduce an accepted
        // stream exactly.
        if (at_ != s_.size()) throw EReadError("Bytes after the root component");
        return root;
    }

private:
    // Layout: name, then name/value pairs until an empty name, then child components, each opened
    // by its class name, until an empty string.
    TStreamedComponent Component(std::string className) {
        TStreamedComponent c;
        c.ClassName = std::move(className);
        c.Name = Str();
        for (std::string name = Str(); !name.empty(); name = Str()) {
            // The value is skipped, not decoded; its raw bytes are kept so PutComponent can write
            // them back unchanged.
            const std::size_t from = at_;
            SkipValue();
            c.Properties.emplace_back(name, s_.substr(from, at_ - from));
        }
        for (std::string child = Str(); !child.empty(); child = Str())
            c.Children.push_back(Component(std::move(child)));
        return c;
    }

    void Need(std::size_t n) const {
        // Compares with the bytes left rather than computing at_ + n, which a huge length from a
        // corrupt stream could wrap.
        if (s_.size() - at_ < n) throw EReadError("Stream read error");
    }
    std::uint32_t U32() {
        Need(4);
        std::uint32_t v = 0;
        // Little-endian: bytes 05 00 00 00 give 5.
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s_[at_ + i]);
        at_ += 4;
        return v;
    }
    std::string Str() {
        const std::uint32_t n = U32();
        Need(n);
        std::string v = s_.substr(at_, n);
        at_ += n;
        return v;
    }
    // Type consumes the byte and Peek does not, so the list loops can stop at vaNull and then step
    // over it with ++at_.
    TValueType Type() {
        Need(1);
        return static_cast<TValueType>(s_[at_++]);
    }
    TValueType Peek() const {
        Need(1);
        return static_cast<TValueType>(s_[at_]);
    }
    void SkipValue() {
        switch (Type()) {
        case TValueType::vaList:
            while (Peek() != TValueType::vaNull) SkipValue();
            ++at_;
            break;
        // Items up to vaNull; each must open with vaList and holds name/value pairs ended by an
        // empty name.
        case TValueType::vaCollection:
            while (Peek() != TValueType::vaNull) {
                if (Type() != TValueType::vaList) throw EReadError("Invalid property value");
                for (std::string name = Str(); !name.empty(); name = Str()) SkipValue();
            }
            ++at_;
            break;
        case TValueType::vaInt:
        case TValueType::vaFloat:
            Need(8);
            at_ += 8;
            break;
        case TValueType::vaExtended:
            Need(10);
            at_ += 10;
            break;
        case TValueType::vaString:
        case TValueType::vaBinary:
        case TValueType::vaRef:
        case TValueType::vaIdent:
            Str();
            break;
        case TValueType::vaFalse:
        case TValueType::vaTrue:
        case TValueType::vaNil:
            break;
        default:
            // Any other type byte, vaNull where a value is expected included, rejects the stream.
            throw EReadError("Invalid property value");
        }
    }

    // A reference: the bytes given to the constructor must outlive the parser.
    const std::string& s_;
    std::size_t at_ = 0;
};

inline void PutStr(std::string& out, const std::string& s) {
    const auto n = static_cast<std::uint32_t>(s.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>(n >> (8 * i) & 0xFF);
    out += s;
}

// The inverse of TParser::Component, closing both the property list and the child list with an
// empty string.
inline void PutComponent(std::string& out, const TStreamedComponent& c) {
    PutStr(out, c.ClassName);
    PutStr(out, c.Name);
    for (const auto& [name, value] : c.Properties) {
        PutStr(out, name);
        out += value;
    }
    PutStr(out, "");
    for (const TStreamedComponent& child : c.Children) PutComponent(out, child);
    PutStr(out, "");
}

} // namespace component_stream

inline TStreamedComponent ParseComponentStream(const std::string& bytes) {
    return component_stream::TParser(bytes).Root();
}

inline std::string ComponentStreamBytes(const TStreamedComponent& root) {
    std::string out = "VXF1";
    component_stream::PutComponent(out, root);
    return out;
}

// The same stream with every component's properties in the reverse order.
inline std::string WithPropertiesReversed(const std::string& bytes) {
    TStreamedComponent root = ParseComponentStream(bytes);
    // The lambda receives itself as self so it can recurse into every child.
    auto reverse = [](auto& self, TStreamedComponent& c) -> void {
        std::reverse(c.Properties.begin(), c.Properties.end());
        for (TStreamedComponent& child : c.Children) self(self, child);
    };
    reverse(reverse, root);
    return ComponentStreamBytes(root);
}

// An integer as the filer writes it (its type byte and the smallest form that holds it).
inline std::string FilerInteger(std::int64_t v) {
    // The writer lives in the inner block so it is destroyed before the stream's bytes are taken.
    TMemoryStream s;
    {
        TWriter w(&s);
        w.WriteInteger(v);
    }
    return s.DataString();
}
