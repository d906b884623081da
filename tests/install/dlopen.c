/* A host that loads morvel at run time by its file name and looks the
 * exports up by name, as the README shows: dlopen_host PATH-OF-LIBRARY. */
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define open_library(path) LoadLibraryA(path)
#define find_export(lib, name) ((void *)GetProcAddress((HMODULE)(lib), name))
#else
#include <dlfcn.h>
#define open_library(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#define find_export(lib, name) dlsym(lib, name)
#endif

typedef char *(*convert_fn)(const char *);
typedef void (*free_fn)(char *);
typedef const char *(*version_fn)(void);

int main(int argc, char **argv) {
    void *lib;
    convert_fn title;
    free_fn release;
    version_fn version;
    char *result;
    int ok;
    if (argc != 2) {
        fprintf(stderr, "usage: dlopen_host PATH-OF-LIBRARY\n");
        return 2;
    }
    lib = (void *)open_library(argv[1]);
    if (lib == NULL) {
        fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    /* Through a union rather than a cast: ISO C has no conversion from an
     * object pointer to a function pointer. */
    {
        union { void *object; convert_fn convert; free_fn release; version_fn version; } u;
        u.object = find_export(lib, "morvel_title");
        title = u.convert;
        u.object = find_export(lib, "morvel_free");
        release = u.release;
        u.object = find_export(lib, "morvel_version");
        version = u.version;
    }
    if (title == NULL || release == NULL || version == NULL) {
        fprintf(stderr, "an export is missing from %s\n", argv[1]);
        return 1;
    }
    result = title("a WALK in the park");
    ok = result != NULL && strcmp(result, "A Walk in the Park") == 0 &&
         strcmp(version(), "1.0.0") == 0;
    if (ok) printf("dlopen host: morvel %s, \"%s\"\n", version(), result);
    release(result);
    return ok ? 0 : 1;
}
