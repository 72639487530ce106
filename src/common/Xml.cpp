/*
 * Wraps libxml2 for the program's XML files: reading whole files or buffers, XPath look-ups,
 * building and editing element trees, and writing back through the atomic file writer. Every tree
 * parse goes through one context whose SAX hook refuses a document type declaration before any of
 * it is read. Documents parsed from large buffers are marked so that freeing them returns heap
 * pages to the system. ParseFileKeeping streams a file with a text reader and copies only the
 * elements at one path, so a few elements come out of a huge file without its whole tree. Nodes
 * are raw pointers into an owning Document, and the helpers give empty results for null nodes.
 */
#include "Xml.h"

#include "AtomicFile.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>
#include <libxml/xpath.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace xml {

namespace {

// Blank text between elements is dropped so that saving re-indents cleanly;
// texts that matter are stored as attributes or CDATA.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;

// Casts narrow text to libxml2's unsigned character type; the bytes pass unchanged, so UTF-8 goes
// in as is.
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// libxml2 returns null for a missing attribute or content; that becomes an empty string here.
std::string FromXml(const xmlChar* text) { return text ? std::string(reinterpret_cast<const char*>(text)) : std::string(); }

// These deleters let std::unique_ptr free each libxml2 object with its matching free function on
// every return path.
struct ContextDeleter {
    void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct XPathContextDeleter {
    void operator()(xmlXPathContext* ctx) const { xmlXPathFreeContext(ctx); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObject* obj) const { xmlXPathFreeObject(obj); }
};
struct XmlCharDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// Resets the whole error first, so fields from an earlier use never survive. It then copies the
// context's last recorded error and strips trailing line breaks from its message.
void FillError(xmlParserCtxt* ctxt, ParseError* error) {
    if (!error) return;
    *error = {};
    const xmlError* last = xmlCtxtGetLastError(ctxt);
    if (!last) return;
    error->code = last->code;
    error->line = last->line;
    error->message = last->message ? last->message : "";
    while (!error->message.empty() && (error->message.back() == '\n' || error->message.back() == '\r')) {
        error->message.pop_back();
    }
}

// Set in the context when a document type declaration was met.
char gDocumentTypeSeen;
// Set in a document parsed from this many bytes or more.
char gLargeDocument;
// 1u << 20 is 1048576 bytes; a parse of at least this many bytes marks its document as large.
constexpr std::size_t kLargeDocumentBytes = 1u << 20;

// Called as soon as "<!DOCTYPE" has been read, before any declaration inside
// it: stopping here means no entity is ever defined, let alone expanded.
void RefuseDocumentType(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
    // The context's _private records the refusal, because a stopped parse may leave no document to
    // inspect.
    auto* ctxt = static_cast<xmlParserCtxt*>(userData);
    ctxt->_private = &gDocumentTypeSeen;
    xmlStopParser(ctxt);
}

// In this shared parse path, `read` performs one libxml2 read on the prepared context, and the
// outcome is judged afterwards. The document-type check comes first, so a stopped parse is
// reported as a refusal and not as a malformed document.
template <typename Read>
Document Parse(ParseError* error, Read read) {
    Initialise();
    std::unique_ptr<xmlParserCtxt, ContextDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt || !ctxt->sax) {
        if (error) *error = {XML_ERR_NO_MEMORY, 0, "out of memory"};
        return nullptr;
    }
    // The hook is installed before reading so it fires on the first <!DOCTYPE. _private is cleared
    // so that only this parse's hook can set the marker.
    ctxt->sax->internalSubset = RefuseDocumentType;
    ctxt->_private = nullptr;
    Document doc(read(ctxt.get()));
    // A returned document carrying either subset is refused as well, whether or not the hook ran.
    if (ctxt->_private == &gDocumentTypeSeen || (doc && (doc->intSubset || doc->extSubset))) {
        if (error) *error = {kDocumentTypeRefused, ctxt->input ? ctxt->input->line : 0,
                             "the document declares a document type, which is not accepted"};
        return nullptr;
    }
    // A tree is accepted only if the context also judged the input well-formed; otherwise the
    // context's last error explains why.
    if (!doc || !ctxt->wellFormed) {
        FillError(ctxt.get(), error);
        return nullptr;
    }
    // On success the error is cleared, so a reused ParseError never reports an old failure.
    if (error) *error = {};
    return doc;
}

// Runs one XPath expression against doc, relative to context when one is given. Only a node-set
// result yields nodes, so an expression that evaluates to a number, string or boolean finds
// nothing. With firstOnly the loop stops after the first node of the set.
std::vector<xmlNode*> Evaluate(xmlDoc* doc, xmlNode* context, const std::string& xpath, bool firstOnly) {
    std::vector<xmlNode*> nodes;
    if (!doc) return nodes;
    std::unique_ptr<xmlXPathContext, XPathContextDeleter> ctx(xmlXPathNewContext(doc));
    if (!ctx) return nodes;
    if (context) ctx->node = context;
    // Invalid expressions go to libxml2's error handler; keep them off stderr.
    ctx->error = [](void*, xmlErrorPtr) {};
    std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result(xmlXPathEvalExpression(X(xpath.c_str()), ctx.get()));
    if (!result || result->type != XPATH_NODESET || !result->nodesetval) return nodes;
    const xmlNodeSet* set = result->nodesetval;
    for (int i = 0; i < set->nodeNr; ++i) {
        nodes.push_back(set->nodeTab[i]);
        if (firstOnly) break;
    }
    return nodes;
}

// Fills `text` with the file's bytes, or puts a readable cause in `why`. The fstat size only sizes
// the buffer; reading goes on until read returns 0, so a file that changes size meanwhile is still
// read to its end. Example: a 0-byte file grows the buffer to 65536, reads 0 and ends with an
// empty text.
bool ReadWholeFile(const std::filesystem::path& path, std::string& text, std::string& why) {
    // Non-blocking so a named pipe cannot stall the open; regular files ignore it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // Closes the descriptor on every return below.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        why = "it is a folder, not a file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
        return false;
    }
    // The parsers take an int length, so a file past INT_MAX bytes is refused here and again while
    // reading.
    if (st.st_size > INT_MAX) {
        why = "it is larger than the parser can read";
        return false;
    }
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) text.resize(got + 65536);  // the file grew since fstat
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // A read interrupted by a signal is retried instead of failing.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (got > static_cast<std::size_t>(INT_MAX)) {
            why = "it is larger than the parser can read";
            return false;
        }
    }
    text.resize(got);
    return true;
}

struct ReaderDeleter {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

// Splits an absolute element path into names and skips empty segments: "/a//b/" gives {"a", "b"},
// and "" or "/" gives none.
std::vector<std::string> PathNames(std::string_view path) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < path.size()) {
        if (path[pos] == '/') {
            ++pos;
            continue;
        }
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        names.emplace_back(path.substr(pos, end - pos));
        pos = end;
    }
    return names;
}

}  // namespace

// The large-document marker is read before freeing, since the document and its _private field are
// gone afterwards.
void DocumentDeleter::operator()(xmlDoc* doc) const {
    const bool large = doc && doc->_private == &gLargeDocument;
    xmlFreeDoc(doc);
    // The allocator keeps the freed pages of a large tree for the life of the
    // process (a 50 MB file's tree is well over a gigabyte); hand them back.
    if (large) ::malloc_trim(0);
}

void Initialise() { xmlInitParser(); }

Document ParseFile(const std::filesystem::path& path, ParseError* error) {
    // Read the bytes ourselves: libxml2 would treat some file names as URIs.
    // Plain system calls, so a folder or an input/output error is a result,
    // never an exception.
    std::string text;
    std::string why;
    if (!ReadWholeFile(path, text, why)) {
        if (error) *error = {kFileUnreadable, 0, "cannot read " + path.string() + ": " + why};
        return nullptr;
    }
    // Parsing from memory gives ParseFile and ParseMemory the same checks, including the
    // document-type refusal, the size limit and the large-document mark.
    return ParseMemory(text, error);
}

Document ParseMemory(std::string_view text, ParseError* error) {
    // The length must fit the int that xmlCtxtReadMemory takes; a larger view is refused before
    // any parsing.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        if (error) *error = {XML_ERR_DOCUMENT_END, 0, "document too large"};
        return nullptr;
    }
    Document doc = Parse(error, [text](xmlParserCtxt* ctxt) {
        return xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions);
    });
    // Only a successful parse of at least 1 MiB is marked, so only such a document's deleter trims
    // the heap.
    if (doc && text.size() >= kLargeDocumentBytes) doc->_private = &gLargeDocument;
    return doc;
}

Document ParseFileKeeping(const std::filesystem::path& path, std::string_view keep, ParseError* error) {
    std::string text;
    std::string why;
    if (!ReadWholeFile(path, text, why)) {
        if (error) *error = {kFileUnreadable, 0, "cannot read " + path.string() + ": " + why};
        return nullptr;
    }
    // The tree parser takes a NUL byte for the end of the text; so does this
    // reader, so that both agree on what a file holds.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    // A path with no names gives null. A path with one name has no parent for copies, so the
    // result is just an empty root of that name.
    const std::vector<std::string> names = PathNames(keep);
    if (names.empty()) return nullptr;
    Initialise();
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions));
    // The kept root takes the path's first name whatever the file's root is called. If the file's
    // root differs, nothing matches and only the empty chain comes back.
    Document kept = NewDocument(names[0].c_str());
    if (!reader || !kept) {
        if (error) *error = {XML_ERR_NO_MEMORY, 0, "out of memory"};
        return nullptr;
    }
    // Collects the first fatal error the reader reports, to explain a read that did not finish.
    ParseError first;
    xmlTextReaderSetStructuredErrorHandler(
        reader.get(),
        [](void* arg, xmlErrorPtr reported) {
            // Warnings and recoverable errors leave a document readable, as they
            // do for the tree parser; the first fatal one says why it is not.
            auto* out = static_cast<ParseError*>(arg);
            // A nonzero code means a fatal error is already stored, so later ones are ignored.
            if (out->code != 0 || !reported || reported->level != XML_ERR_FATAL) return;
            out->code = reported->code;
            out->line = reported->line;
            out->message = reported->message ? reported->message : "";
            while (!out->message.empty() && (out->message.back() == '\n' || out->message.back() == '\r')) {
                out->message.pop_back();
            }
        },
        &first);
    std::string parentPath;
    // For "/a/b/c" the parent path is "/a/b". It is built once, so every kept c lands under the
    // same single a/b chain.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) parentPath += "/" + names[i];
    xmlNode* parent = names.size() > 1 ? FindOrCreateNode(kept.get(), parentPath) : nullptr;

    std::vector<std::string> open;  // element names from the root down to the current one
    int status = xmlTextReaderRead(reader.get());
    while (status == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        if (type == XML_READER_TYPE_DOCUMENT_TYPE) {
            if (error) *error = {kDocumentTypeRefused, xmlTextReaderGetParserLineNumber(reader.get()),
                                 "the document declares a document type, which is not accepted"};
            return nullptr;
        }
        if (type == XML_READER_TYPE_ELEMENT) {
            // The reader's depth equals the number of open ancestors, so truncating to it drops
            // names of closed branches before the current name is pushed. Example: at <c> under
            // a/b, depth 2 leaves {a, b}, and the push gives {a, b, c}.
            open.resize(static_cast<std::size_t>(std::max(0, xmlTextReaderDepth(reader.get()))));
            open.emplace_back(reinterpret_cast<const char*>(xmlTextReaderConstName(reader.get())));
            // An element is kept only when its full ancestry matches, so a c at /a/x/c is not.
            if (parent && open == names) {
                // Expand builds just this element's subtree. xmlDocCopyNode with 1 deep-copies it
                // into the kept document, so nothing points into the reader's tree afterwards.
                xmlNode* node = xmlTextReaderExpand(reader.get());
                // A failed expansion leaves status at 1, which the check after the loop reports as
                // an error.
                if (!node) break;
                xmlAddChild(parent, xmlDocCopyNode(node, kept.get(), 1));
                status = xmlTextReaderNext(reader.get());  // past what was kept
                continue;
            }
        }
        status = xmlTextReaderRead(reader.get());
    }
    // The reader returns 1 per node, 0 at a clean end and -1 on error, so anything but 0 means the
    // file was not read through. The first fatal error explains it when one was seen.
    if (status != 0) {
        if (error) *error = first.code != 0 ? first : ParseError {XML_ERR_DOCUMENT_END, 0, "the document is not well-formed"};
        return nullptr;
    }
    if (error) *error = {};
    return kept;
}

// Initialises the library first so a document can be built before any parse. The root gets no
// namespace.
Document NewDocument(const char* rootName) {
    Initialise();
    Document doc(xmlNewDoc(X("1.0")));
    if (!doc) return nullptr;
    xmlNode* root = xmlNewNode(nullptr, X(rootName));
    xmlDocSetRootElement(doc.get(), root);
    return doc;
}

xmlNode* FirstNode(xmlDoc* doc, const std::string& xpath) {
    auto nodes = Evaluate(doc, nullptr, xpath, true);
    return nodes.empty() ? nullptr : nodes.front();
}

// Evaluates in the node's own document relative to the node, so "name" finds children while
// "//name" still searches the whole document.
xmlNode* FirstNode(xmlNode* context, const std::string& xpath) {
    if (!context) return nullptr;
    auto nodes = Evaluate(context->doc, context, xpath, true);
    return nodes.empty() ? nullptr : nodes.front();
}

std::vector<xmlNode*> NodeSet(xmlDoc* doc, const std::string& xpath) { return Evaluate(doc, nullptr, xpath, false); }

std::vector<xmlNode*> NodeSet(xmlNode* context, const std::string& xpath) {
    if (!context) return {};
    return Evaluate(context->doc, context, xpath, false);
}

// Uses the simplest literal that works: double quotes when the text has none, single quotes when
// it has no single quote, otherwise concat(). Example: a"b'c becomes concat("a",'"',"b'c"), that
// is, the piece before the double quote, the quote itself as '"', then the rest.
std::string XPathLiteral(std::string_view text) {
    if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
    if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
    // Both quote kinds: glue the pieces with concat(), the double quotes as '"'.
    std::string out = "concat(";
    std::size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        std::size_t quote = text.find('"', start);
        std::string_view piece = text.substr(start, quote == std::string_view::npos ? std::string_view::npos : quote - start);
        // Empty pieces, such as between adjacent double quotes or after a trailing one, are left
        // out instead of written as empty literals.
        if (!piece.empty()) {
            if (!first) out += ",";
            out += "\"" + std::string(piece) + "\"";
            first = false;
        }
        if (quote == std::string_view::npos) break;
        if (!first) out += ",";
        out += "'\"'";
        first = false;
        start = quote + 1;
    }
    out += ")";
    return out;
}

// Walks the path from the root, reusing the first child of each name and appending one when it is
// missing. Example: "/a/b/c" on a document whose root a has no b creates b and c and returns c; a
// second call returns that same c.
xmlNode* FindOrCreateNode(xmlDoc* doc, std::string_view path) {
    if (!doc) return nullptr;
    const std::vector<std::string> names = PathNames(path);
    if (names.empty()) return nullptr;
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!root) {
        root = xmlNewNode(nullptr, X(names[0].c_str()));
        xmlDocSetRootElement(doc, root);
    }
    // An existing root of another name is left alone, and the whole path fails.
    if (names[0] != reinterpret_cast<const char*>(root->name)) return nullptr;
    xmlNode* node = root;
    for (std::size_t i = 1; i < names.size(); ++i) {
        xmlNode* child = ChildElement(node, names[i].c_str());
        if (!child) child = AddChild(node, names[i].c_str());
        node = child;
    }
    return node;
}

std::string NodePath(const xmlNode* node) {
    if (!node) return {};
    std::unique_ptr<xmlChar, XmlCharDeleter> path(xmlGetNodePath(node));
    return FromXml(path.get());
}

std::string AttrText(const xmlNode* node, const char* name) {
    if (!node) return {};
    std::unique_ptr<xmlChar, XmlCharDeleter> value(xmlGetProp(node, X(name)));
    return FromXml(value.get());
}

int AttrInt(const xmlNode* node, const char* name) { return ParseDecimal(AttrText(node, name)); }

// Compares the parsed number, so "1", "01" and " 1" all count as true, while "true" and "2" do
// not.
bool AttrFlag(const xmlNode* node, const char* name) { return AttrInt(node, name) == 1; }

bool HasAttr(const xmlNode* node, const char* name) { return node && xmlHasProp(node, X(name)) != nullptr; }

// The view is copied into a string because libxml2 needs NUL-terminated text.
void SetAttr(xmlNode* node, const char* name, std::string_view value) {
    std::string text(value);
    xmlSetProp(node, X(name), X(text.c_str()));
}

void SetAttrInt(xmlNode* node, const char* name, long long value) { SetAttr(node, name, DecimalText(value)); }

std::string DecimalText(long long value) { return std::to_string(value); }

// strtoll skips leading white space and stops at the first non-digit, so "12abc" gives 12 and ""
// gives 0. An out-of-range text saturates to a long long limit and is then clamped, so
// "99999999999" gives INT_MAX.
int ParseDecimal(std::string_view text) {
    std::string copy(text);
    errno = 0;
    long long value = std::strtoll(copy.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

xmlNode* AddChild(xmlNode* parent, const char* name) { return xmlNewChild(parent, nullptr, X(name), nullptr); }

xmlNode* AddCDataChild(xmlNode* parent, const char* name, std::string_view text) {
    xmlNode* element = AddChild(parent, name);
    if (!element) return nullptr;
    // The CDATA node is built in the parent's document and given the view's length explicitly.
    xmlNode* cdata = xmlNewCDataBlock(parent->doc, X(std::string(text).c_str()), static_cast<int>(text.size()));
    xmlAddChild(element, cdata);
    return element;
}

std::string NodeText(const xmlNode* node) {
    if (!node) return {};
    std::unique_ptr<xmlChar, XmlCharDeleter> text(xmlNodeGetContent(node));
    return FromXml(text.get());
}

xmlNode* ChildElement(const xmlNode* parent, const char* name) {
    if (!parent) return nullptr;
    for (xmlNode* child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, X(name)) == 0) return child;
    }
    return nullptr;
}

// A null name takes every element child; text, comment and CDATA nodes are skipped in either case.
std::vector<xmlNode*> ChildElements(const xmlNode* parent, const char* name) {
    std::vector<xmlNode*> out;
    if (!parent) return out;
    for (xmlNode* child = parent->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (name && xmlStrcmp(child->name, X(name)) != 0) continue;
        out.push_back(child);
    }
    return out;
}

std::string ToString(xmlDoc* doc) {
    if (!doc) return {};
    xmlChar* buffer = nullptr;
    int size = 0;
    // Dumps in the document's declared encoding, or UTF-8 when it has none, with indentation on;
    // parses drop blank text so this indenting starts clean.
    xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, doc->encoding ? reinterpret_cast<const char*>(doc->encoding) : "UTF-8", 1);
    std::unique_ptr<xmlChar, XmlCharDeleter> owned(buffer);
    if (!buffer || size <= 0) return {};
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
}

bool SaveFile(xmlDoc* doc, const std::filesystem::path& path, std::string* error) {
    std::string text = ToString(doc);
    // An empty serialisation counts as failure, so an empty text is never written over the file.
    if (text.empty()) {
        if (error) *error = "the document could not be serialised";
        return false;
    }
    return common::WriteFileAtomically(path, text, error);
}

}  // namespace xml
