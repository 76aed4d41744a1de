/* Stand-in for inih's string reader, for the Windows build when Debian's inih source cannot be
   fetched. Same interface and defaults: "=" or ":" between name and value, ";" and "#" comment
   lines, " ;" inline comments, indented continuation lines, a leading BOM skipped. */
#ifndef FERROW_INI_SHIM_H
#define FERROW_INI_SHIM_H
#ifdef __cplusplus
extern "C" {
#endif

typedef int (*ini_handler)(void* user, const char* section, const char* name, const char* value);

/* 0 on success, else the number of the first line that failed to parse or that the handler
   refused; parsing goes on after an error. */
int ini_parse_string(const char* string, ini_handler handler, void* user);

#ifdef __cplusplus
}
#endif
#endif
