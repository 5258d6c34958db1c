// stb_truetype, compiled once for the job maker.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
