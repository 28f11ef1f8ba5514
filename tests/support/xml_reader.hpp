#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// One element of a parsed document.
struct xml_element {
  std::string name;
  std::map<std::string, std::string> attributes;  // values with references resolved
  std::string text;                               // character data directly inside, references resolved
  std::vector<std::size_t> children;              // indices into xml_document::elements
};

// A document as a strict, non-validating reader sees it: the elements in
// document order (the root first), or why it is not well-formed.
struct xml_document {
  std::vector<xml_element> elements;
  std::string error;  // empty when well-formed

  // The elements named `name`, with class="cls" when `cls` is not empty.
  std::vector<const xml_element*> all(const std::string& name, const std::string& cls = "") const;
};

// Reads a whole document: an XML declaration, one root element, nothing but
// blanks after it. Checks what well-formedness needs of the subset that
// SVG writers use (no DOCTYPE, no CDATA, no processing instructions in the
// body): UTF-8 that XML allows, matching tags, quoted and unique
// attributes, no '<' in values, only the predefined and numeric
// references.
xml_document read_xml(const std::string& text);
