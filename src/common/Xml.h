#pragma once

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Helpers over libxml2. Documents are owned by `xml::Document`; nodes are
// plain pointers into the document that owns them.
namespace xml {

struct DocumentDeleter {
    void operator()(xmlDoc* doc) const;
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

// The code of a document refused because it declares a document type. None
// of our files needs one, and the entities it may declare can be built to
// expand into gigabytes.
inline constexpr int kDocumentTypeRefused = -2;
// The code of a file that could not be read at all (missing, a folder, an
// input/output error); the message names the file and the cause.
inline constexpr int kFileUnreadable = XML_IO_LOAD_ERROR;

// What the parser said about a document it could not read.
struct ParseError {
    int code = 0;
    int line = 0;
    std::string message;
};

// Call once on the main thread before other threads use libxml2.
void Initialise();

// Both refuse a document that declares a document type (kDocumentTypeRefused)
// before its declarations are read. ParseFile reports a file it cannot read
// (kFileUnreadable) instead of throwing.
Document ParseFile(const std::filesystem::path& path, ParseError* error = nullptr);
Document ParseMemory(std::string_view text, ParseError* error = nullptr);
// Reads the whole file with the same checks and errors as ParseFile, but keeps
// only the elements at the absolute path `keep` ("/veltranelimited/kestrova/settings"),
// every one in document order, under a single chain of their ancestors. A few
// elements out of a large file cost their own size, not the whole tree's.
Document ParseFileKeeping(const std::filesystem::path& path, std::string_view keep, ParseError* error = nullptr);
// A new document (XML version "1.0") with a root element of that name.
Document NewDocument(const char* rootName);

// XPath look-ups; an invalid expression finds nothing.
xmlNode* FirstNode(xmlDoc* doc, const std::string& xpath);
xmlNode* FirstNode(xmlNode* context, const std::string& xpath);
std::vector<xmlNode*> NodeSet(xmlDoc* doc, const std::string& xpath);
std::vector<xmlNode*> NodeSet(xmlNode* context, const std::string& xpath);

// An XPath string literal that stands for `text` whatever quotes it holds, so
// outside text (serial numbers, names) can never change a query.
std::string XPathLiteral(std::string_view text);

// Finds or creates the element at an absolute path of element names
// ("/veltranelimited/kestrova/settings"). A document without a root gets the
// path's first element; null when the root has another name.
xmlNode* FindOrCreateNode(xmlDoc* doc, std::string_view path);

// The node's path as libxml2 writes it ("/veltranelimited/kestrova/settings").
std::string NodePath(const xmlNode* node);

// Attributes: missing text is empty, a missing number 0, a flag is true only
// when the text reads as 1.
std::string AttrText(const xmlNode* node, const char* name);
int AttrInt(const xmlNode* node, const char* name);
bool AttrFlag(const xmlNode* node, const char* name);
bool HasAttr(const xmlNode* node, const char* name);
void SetAttr(xmlNode* node, const char* name, std::string_view value);
void SetAttrInt(xmlNode* node, const char* name, long long value);

// Decimal text of a number, and the leading decimal number of a text
// (0 when there is none; clamped to the int range).
std::string DecimalText(long long value);
int ParseDecimal(std::string_view text);

// Element children.
xmlNode* AddChild(xmlNode* parent, const char* name);
// <name><![CDATA[text]]></name> appended to `parent`.
xmlNode* AddCDataChild(xmlNode* parent, const char* name, std::string_view text);
// The text content of a node (CDATA included); empty for null.
std::string NodeText(const xmlNode* node);
// The first element child of that name, or null.
xmlNode* ChildElement(const xmlNode* parent, const char* name);
std::vector<xmlNode*> ChildElements(const xmlNode* parent, const char* name = nullptr);

// Serialises the document (indented, with the XML declaration).
std::string ToString(xmlDoc* doc);
// Writes the document through the atomic file writer.
bool SaveFile(xmlDoc* doc, const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace xml
