/* The exported interface of the conversion plug-in: sixteen functions with C linkage that the
 * map program finds by name. Every other symbol of the library is hidden.
 *
 * Strings are NUL-terminated 8-bit texts owned by the caller; the plug-in copies them at once
 * and writes into a caller's buffer only up to the length it is given. Objects are created with
 * CreatePluginObject and belong to the caller until DeletePluginObject. A null object, buffer or
 * string is refused (the function does nothing and returns its "nothing done" result), and no
 * exception leaves an exported function. */
#ifndef REGEXGRID_REGEXGRIDINTERFACE_H
#define REGEXGRID_REGEXGRIDINTERFACE_H

#if defined(__GNUC__)
#define REGEXGRID_EXPORT __attribute__((visibility("default")))
#else
#define REGEXGRID_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The host's progress callback: its user data, a percentage and a text. */
typedef void (*ProgressFunction)(void* userData, int percent, const char* text);

REGEXGRID_EXPORT int VorlanePluginInit(void);
REGEXGRID_EXPORT void* CreatePluginObject(void);
REGEXGRID_EXPORT int DeletePluginObject(void* object);
REGEXGRID_EXPORT int GetPluginName(void* ignored, char* buffer, unsigned length);
REGEXGRID_EXPORT int GetPluginFilterString(void* ignored, char* buffer, unsigned length);
REGEXGRID_EXPORT int GetErrorMessage(void* object, char* buffer, int length);
REGEXGRID_EXPORT int SetProgressFunction(void* object, void* userData, ProgressFunction function);
REGEXGRID_EXPORT int RunVorlanePlugin(void* object);
REGEXGRID_EXPORT int SetInputFiles(void* object, const char** names, int count);
REGEXGRID_EXPORT int SetOutputFile(void* object, const char* name);
REGEXGRID_EXPORT int GetPluginInterfaces(void);
REGEXGRID_EXPORT int GetInterfaceName(void* ignored, int index, char* buffer, unsigned length);
REGEXGRID_EXPORT int GetInterfaceFilter(void* ignored, const char* name, char* buffer,
                                        unsigned length);
REGEXGRID_EXPORT int SetLibFileName(void* selector, const char* path);
REGEXGRID_EXPORT int SetInterface(void* object, const char* name);
REGEXGRID_EXPORT int OnEdit(void);

#ifdef __cplusplus
}
#endif

#endif
