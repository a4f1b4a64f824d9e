/*
 * Turns the XML text of a property list into a Dictionary by walking QXmlStreamReader tokens.
 * read_top requires a <plist> holding a <dict>. read_dict pairs each <key> with the element after
 * it, and read_value turns that element into a Value by its name, recursing for <array> and
 * <dict>. Each read step starts with the reader on an element's start tag and leaves it on that
 * element's end tag, so the caller's next_start moves on to the next sibling. Any malformation
 * throws std::runtime_error naming the reader's line; read_dictionary only loads a file and hands
 * its bytes on.
 */
#include "platform/bundle/property_list.h"

#include <QFile>
#include <QXmlStreamReader>
#include <stdexcept>

namespace platform {
namespace {

class Reader {
public:
    explicit Reader(const std::string& xml) : xml_(QByteArray::fromStdString(xml)) {}

    PropertyList::Dictionary read_top() {
        // Only the first two start tags are checked: "<plist version=\"1.0\"><dict>" passes, while
        // a document that starts with a bare <dict> fails here.
        if (!next_start() || xml_.name() != QLatin1String("plist")) fail("no <plist> element");
        if (!next_start() || xml_.name() != QLatin1String("dict")) fail("the top-level element is not a <dict>");
        return read_dict();
    }

private:
    [[noreturn]] void fail(const std::string& what) {
        // When the reader has its own message, that message replaces `what`, so a syntax error is
        // reported as the XML error rather than as the check that noticed it.
        std::string where = xml_.hasError() ? xml_.errorString().toStdString() : what;
        throw std::runtime_error("Malformed property list at line " + std::to_string(xml_.lineNumber()) + ": " + where);
    }

    // Advances to the next start element inside the current one; false at
    // the end of the current element.
    bool next_start() {
        while (!xml_.atEnd()) {
            auto token = xml_.readNext();
            if (token == QXmlStreamReader::StartElement) return true;
            if (token == QXmlStreamReader::EndElement) return false;
            // Whitespace between elements is allowed; any other text between them fails.
            if (token == QXmlStreamReader::Characters && !xml_.isWhitespace()) fail("stray text");
        }
        // Reached when the input ends inside the current element; the reader's own error, such as
        // a premature end, supplies the message.
        if (xml_.hasError()) fail("");
        return false;
    }

    PropertyList::Dictionary read_dict() {
        PropertyList::Dictionary dict;
        while (next_start()) {
            if (xml_.name() != QLatin1String("key")) fail("a <dict> entry has no <key>");
            // readElementText leaves the reader on </key>, so the next start tag is the value.
            std::string key = xml_.readElementText().toStdString();
            if (!next_start()) fail("the key \"" + key + "\" has no value");
            // A repeated key keeps the last value read.
            dict[key] = read_value();
        }
        return dict;
    }

    Value read_value() {
        auto name = xml_.name();
        if (name == QLatin1String("string") || name == QLatin1String("date") || name == QLatin1String("data")) {
            return Value(xml_.readElementText().toStdString());
        }
        if (name == QLatin1String("integer")) {
            bool ok = false;
            // Surrounding whitespace is allowed; text that is not a whole number, or lies outside
            // the 64-bit range, fails.
            auto number = xml_.readElementText().trimmed().toLongLong(&ok);
            if (!ok) fail("an <integer> holds no integer");
            return Value(number);
        }
        if (name == QLatin1String("real")) {
            bool ok = false;
            auto number = xml_.readElementText().trimmed().toDouble(&ok);
            if (!ok) fail("a <real> holds no number");
            return Value(number);
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            bool b = name == QLatin1String("true");
            // Moves to the end tag so that the caller continues with the next sibling.
            xml_.skipCurrentElement();
            return Value(b);
        }
        if (name == QLatin1String("array")) {
            ValueList list;
            while (next_start()) list.push_back(read_value());
            return Value(std::move(list));
        }
        if (name == QLatin1String("dict")) {
            // The nested dictionary is still read and checked, so a malformed one throws and the
            // reader ends on its </dict>; only its contents are dropped.
            read_dict();
            return Value();
        }
        // fail never returns, so no Value is needed after it.
        fail("unknown element <" + name.toString().toStdString() + ">");
    }

    QXmlStreamReader xml_;
};

}  // namespace

PropertyList::Dictionary PropertyList::parse_dictionary(const std::string& xml) {
    return Reader(xml).read_top();
}

PropertyList::Dictionary PropertyList::read_dictionary(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot read property list " + path + ": " + file.errorString().toStdString());
    }
    // Parse errors pass through unchanged; only a failure to open names the path.
    return parse_dictionary(file.readAll().toStdString());
}

}  // namespace platform
