/*
 * Parses a UTF-8 XML text into a flat list of elements, or into an error message when the text is
 * not well-formed. read_xml builds a reader over the text and calls read once. read checks every
 * byte's encoding, then the declaration, then parses one root element by recursive calls to
 * element. Each element is appended to one shared vector in document order, and each parent
 * records its children by index into that vector. Any violation throws not_well_formed, which
 * read_xml alone catches and turns into a document with no elements and the message in error.
 */
#include "support/xml_reader.hpp"

#include <cstdint>
#include <stdexcept>

// Scans elements in document order, so the pointers come back in the order their tags open; they
// stay valid only while the document's vector is not changed.
std::vector<const xml_element*> xml_document::all(const std::string& name, const std::string& cls) const {
  std::vector<const xml_element*> found;
  for (const xml_element& element : elements) {
    if (element.name != name) continue;
    const auto it = element.attributes.find("class");
    // An empty cls matches every element of that name; otherwise the whole class attribute must
    // equal cls, so class="bar wide" does not match "bar".
    if (cls.empty() || (it != element.attributes.end() && it->second == cls)) found.push_back(&element);
  }
  return found;
}

namespace {

// Thrown by every check in the reader and caught only by read_xml, so a failure anywhere ends the
// whole parse.
struct not_well_formed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The character ranges XML 1.0 allows: tab, newline, carriage return and the rest of the Unicode
// range, minus the other C0 controls, the surrogates, U+FFFE and U+FFFF.
bool allowed_character(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Encodes one code point as 1 to 4 UTF-8 bytes; callers pass only values up to 0x10FFFF, because
// larger values would overflow the 4-byte form.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Every character decoded and re-encoded must give the same bytes (no
// overlong forms), and must be one XML allows.
void check_characters(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte fixes the sequence length; a continuation byte (0x80 to 0xBF) cannot start a
    // sequence and gets 0, which is rejected at once.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) throw not_well_formed("bad UTF-8 at byte " + std::to_string(at));
    // Keeps the payload bits of the lead byte: 0x7F >> 2 is 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    uint32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) throw not_well_formed("bad UTF-8 at byte " + std::to_string(at));
      c = (c << 6) | (next & 0x3Fu);
    }
    std::string again;
    // Values above 0x10FFFF are left unencoded, so `again` stays empty, differs from the input
    // bytes and is rejected by the comparison below.
    if (c <= 0x10FFFF) append_utf8(again, c);
    // Re-encoding catches overlong forms: C0 AF decodes to 0x2F, which re-encodes as the single
    // byte 2F, so the two strings differ.
    if (again != text.substr(at, length) || !allowed_character(c) || (c >= 0xD800 && c <= 0xDFFF)) {
      throw not_well_formed("character not allowed at byte " + std::to_string(at));
    }
    at += length;
  }
}

class reader {
 public:
  // Keeps only a reference, so the text must outlive the reader; read_xml satisfies this by using
  // the reader within one expression.
  explicit reader(const std::string& text) : text_(text) {}

  xml_document read() {
    // Checking the whole text first lets the byte-by-byte parsing below copy any byte of 0x80 or
    // above into text without decoding it.
    check_characters(text_);
    if (text_.compare(0, 5, "<?xml") != 0) throw not_well_formed("no XML declaration");
    // Everything between "<?xml" and the first "?>" is skipped without being checked.
    const std::size_t end = text_.find("?>");
    if (end == std::string::npos) throw not_well_formed("unterminated XML declaration");
    at_ = end + 2;
    skip_blanks();
    element();
    skip_blanks();
    if (at_ != text_.size()) throw not_well_formed("content after the root element at byte " + std::to_string(at_));
    // Moves the document out, so read gives a useful result only once per reader.
    return std::move(document_);
  }

 private:
  // Names are ASCII only; a letter above 0x7F in a tag or attribute name fails name() as not
  // well-formed.
  static bool name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
  }
  static bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // Returns '\0' past the end as a sentinel; a real NUL cannot be in the text, since
  // check_characters rejects it.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool at(const char* word) const { return text_.compare(at_, std::char_traits<char>::length(word), word) == 0; }
  void skip_blanks() {
    while (blank(peek())) ++at_;
  }
  void expect(char c) {
    if (peek() != c) throw not_well_formed(std::string("expected '") + c + "' at byte " + std::to_string(at_));
    ++at_;
  }

  std::string name() {
    const std::size_t start = at_;
    if (!name_start(peek())) throw not_well_formed("expected a name at byte " + std::to_string(at_));
    while (name_char(peek())) ++at_;
    return text_.substr(start, at_ - start);
  }

  // Called with at_ on '&'; body is the text up to the next ';'. For "&#x41;" body is "#x41", hex
  // digits "41", so 0x41 is appended as "A" and at_ moves past the ';'.
  void reference(std::string& out) {
    const std::size_t end = text_.find(';', at_);
    if (end == std::string::npos) throw not_well_formed("unterminated reference at byte " + std::to_string(at_));
    const std::string body = text_.substr(at_ + 1, end - at_ - 1);
    static const std::map<std::string, char> predefined = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    if (const auto it = predefined.find(body); it != predefined.end()) {
      out += it->second;
    } else if (body.size() > 1 && body[0] == '#') {
      const bool hex = body[1] == 'x';
      const std::string digits = body.substr(hex ? 2 : 1);
      const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
      // At most 8 digits keeps the value within 32 bits, so stoul cannot overflow; an empty digit
      // string, as in "&#x;", is rejected.
      if (digits.empty() || digits.size() > 8 || digits.find_first_not_of(allowed) != std::string::npos) {
        throw not_well_formed("bad character reference &" + body + ";");
      }
      const unsigned long c = std::stoul(digits, nullptr, hex ? 16 : 10);
      if (c > 0x10FFFF || !allowed_character(static_cast<uint32_t>(c))) {
        throw not_well_formed("bad character &" + body + ";");
      }
      append_utf8(out, static_cast<uint32_t>(c));
    } else {
      throw not_well_formed("unknown entity &" + body + ";");
    }
    at_ = end + 1;
  }

  // Whitespace inside a value is kept as written, not normalised to spaces.
  std::string attribute_value() {
    const char quote = peek();
    if (quote != '"' && quote != '\'') throw not_well_formed("unquoted attribute value at byte " + std::to_string(at_));
    ++at_;
    std::string value;
    while (peek() != quote) {
      // Past the end peek gives '\0', which is never the quote, so the end check here is what
      // stops an unclosed value.
      if (at_ >= text_.size() || peek() == '<') {
        throw not_well_formed("bad attribute value at byte " + std::to_string(at_));
      }
      if (peek() == '&') {
        reference(value);
      } else {
        value += text_[at_++];
      }
    }
    ++at_;
    return value;
  }

  std::size_t element() {
    expect('<');
    // Keeps an index instead of a reference because child elements parsed below append to the same
    // vector, which may move its storage.
    const std::size_t index = document_.elements.size();
    document_.elements.emplace_back();
    document_.elements[index].name = name();
    for (;;) {
      // A blank must separate each attribute from the name or value before it, so <a x="1"y="2">
      // is rejected here.
      const bool had_blank = blank(peek());
      skip_blanks();
      if (peek() == '/' || peek() == '>') break;
      if (!had_blank) throw not_well_formed("no blank before an attribute at byte " + std::to_string(at_));
      const std::string key = name();
      skip_blanks();
      expect('=');
      skip_blanks();
      const std::string value = attribute_value();
      if (!document_.elements[index].attributes.emplace(key, value).second) {
        throw not_well_formed("attribute " + key + " given twice");
      }
    }
    // A self-closing tag ends with "/>"; its element has no text and no children.
    if (peek() == '/') {
      ++at_;
      expect('>');
      return index;
    }
    expect('>');
    // Text directly inside is concatenated into one string, even when child elements interrupt it;
    // comments are skipped and kept nowhere.
    for (;;) {
      if (at_ >= text_.size()) throw not_well_formed("<" + document_.elements[index].name + "> never closed");
      if (at("</")) break;
      if (at("<!--")) {
        const std::size_t end = text_.find("-->", at_ + 4);
        if (end == std::string::npos) throw not_well_formed("unterminated comment");
        at_ = end + 3;
      } else if (peek() == '<') {
        const std::size_t child = element();
        document_.elements[index].children.push_back(child);
      } else if (peek() == '&') {
        reference(document_.elements[index].text);
      } else {
        document_.elements[index].text += text_[at_++];
      }
    }
    // Steps over "</"; the closing name must equal the opening one, with blanks allowed before
    // '>'.
    at_ += 2;
    if (name() != document_.elements[index].name) {
      throw not_well_formed("</...> does not match <" + document_.elements[index].name + ">");
    }
    skip_blanks();
    expect('>');
    return index;
  }

  const std::string& text_;
  std::size_t at_ = 0;
  xml_document document_;
};

}  // namespace

xml_document read_xml(const std::string& text) {
  try {
    return reader(text).read();
  } catch (const not_well_formed& e) {
    xml_document failed;
    failed.error = e.what();
    return failed;
  }
}
