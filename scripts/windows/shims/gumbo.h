/* Stand-in for the part of gumbo's interface that the program reads, for the Windows build when
   Debian's gumbo source cannot be fetched. It builds the same kind of tree for the markup that
   servers send in posts: elements with attributes, text with character references decoded,
   void and raw-text elements, a new <p> or <a> closing an open one, stray end tags dropped. */
#ifndef FERROW_GUMBO_SHIM_H
#define FERROW_GUMBO_SHIM_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  void** data;
  unsigned int length;
  unsigned int capacity;
} GumboVector;

typedef enum {
  GUMBO_NODE_DOCUMENT,
  GUMBO_NODE_ELEMENT,
  GUMBO_NODE_TEXT,
  GUMBO_NODE_CDATA,
  GUMBO_NODE_COMMENT,
  GUMBO_NODE_WHITESPACE,
  GUMBO_NODE_TEMPLATE
} GumboNodeType;

typedef enum { GUMBO_TAG_A, GUMBO_TAG_BR, GUMBO_TAG_DIV, GUMBO_TAG_P, GUMBO_TAG_UNKNOWN } GumboTag;

typedef enum {
  GUMBO_INSERTION_NORMAL = 0,
  GUMBO_INSERTION_BY_PARSER = 1 << 0,
  GUMBO_INSERTION_IMPLICIT_END_TAG = 1 << 1,
  GUMBO_INSERTION_IMPLIED = 1 << 3,
  GUMBO_INSERTION_CONVERTED_FROM_END_TAG = 1 << 4,
  GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT = 1 << 7,
  GUMBO_INSERTION_ADOPTION_AGENCY_CLONED = 1 << 8
} GumboParseFlags;

typedef struct {
  const char* name;
  const char* value;
} GumboAttribute;

typedef struct GumboInternalNode GumboNode;

typedef struct {
  GumboVector children;
} GumboDocument;

typedef struct {
  GumboVector children;
  GumboTag tag;
  GumboVector attributes;
} GumboElement;

typedef struct {
  const char* text;
} GumboText;

struct GumboInternalNode {
  GumboNodeType type;
  GumboNode* parent;
  unsigned int index_within_parent;
  GumboParseFlags parse_flags;
  union {
    GumboDocument document;
    GumboElement element;
    GumboText text;
  } v;
};

typedef struct {
  int tab_stop;
  int stop_on_first_error;
  int max_errors;
} GumboOptions;

extern const GumboOptions kGumboDefaultOptions;

typedef struct {
  GumboNode* document;
  GumboNode* root;
} GumboOutput;

GumboOutput* gumbo_parse_with_options(const GumboOptions* options, const char* buffer,
                                      size_t buffer_length);
void gumbo_destroy_output(const GumboOptions* options, GumboOutput* output);
GumboAttribute* gumbo_get_attribute(const GumboVector* attributes, const char* name);

#ifdef __cplusplus
}
#endif
#endif
