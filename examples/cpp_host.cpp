// A C++ host of the narrow library: the same header as C hosts, plus the
// three variant functions, which C++ hosts call by their declared names. It
// keeps a sound in a variant past the release of its handle.
#include <NerovaC.h>

#include <cstdio>

namespace {

int failures = 0;

void check(const char* what, bool ok)
{
    std::printf("  %s: %s\n", what, ok ? "ok" : "FAILED");
    failures += ok ? 0 : 1;
}

} // namespace

int main()
{
    // One second of silence as a 16-bit mono WAVE file.
    static unsigned char wave[44 + 2 * 8000] = {'R', 'I', 'F', 'F', 0xA4, 0x3E, 0, 0, 'W', 'A', 'V', 'E', 'f',
        'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a',
        't', 'a', 0x80, 0x3E, 0, 0};

    check("initialise", NRApplication_InitializeAudio() == NR_OK);
    NRHandle sound = 0;
    check("sound from memory", NRSound_CreateMem(wave, sizeof wave, &sound) == NR_OK && sound == 1);
    int rate = 0;
    check("its rate", NRSound_GetSamplingRate(sound, &rate) == NR_OK && rate == 8000);

    NRVariant value;
    check("variant record of 20 bytes",
        sizeof(NRVariant) == 20 && NRVariant_Init(&value, sizeof value) == NR_OK);
    check("variant holds the sound",
        NRVariant_SetObject(&value, sound) == NR_OK && value.Type == 6 && value.Object);
    check("handle released", NRObject_Release(sound) == NR_OK);
    check("variant lets it go", NRVariant_Clear(&value) == NR_OK && value.Object == nullptr);

    NRApplication_Terminate();
    std::printf("done, %d failed check(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
