/*
 * A short game scene played through Nerova's C interface only: a looping BGM
 * that fades in, a BGS of wind, a fanfare ME that interrupts the BGM and hands
 * back to it, sound effects, a 3D sound moving across the listener from left
 * to right, the theme again as MIDI (when the system has a General MIDI
 * SoundFont), a fade-out, and shutdown.
 *
 * Usage: nerova-demo [MEDIA_DIR [TIME_SCALE]]
 *   MEDIA_DIR   the sounds written by nerova-mkaudio (default: the build's)
 *   TIME_SCALE  1 plays the scene at its pace (about 25 s); smaller values
 *               shorten every wait (a quick check of the whole scene)
 *
 * Built twice: against the narrow library (text is char) and, with
 * NEROVA_WIDE defined, against the wide one (text is UTF-16).
 */
#define _POSIX_C_SOURCE 200809L

#include <NerovaC.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#ifndef NEROVA_DEMO_MEDIA_DIR
#define NEROVA_DEMO_MEDIA_DIR "media"
#endif

#define PATH_CAPACITY 1024

/* Where the library looks for the General MIDI SoundFont that MIDI plays
 * through. */
#define SOUNDFONT_FOLDER "/usr/share/sounds/sf2"

static const char* mediaDir = NEROVA_DEMO_MEDIA_DIR;
static double timeScale = 1.0;
static int failures = 0;

/* The library's text for a file of the media folder. The folder and the file
 * names are ASCII, which is the same in UTF-8 and, unit for unit, in UTF-16. */
static const NRChar* mediaPath(const char* file)
{
    static NRChar path[PATH_CAPACITY];
    char narrow[PATH_CAPACITY];
    size_t i;
    snprintf(narrow, sizeof narrow, "%s/%s", mediaDir, file);
    for (i = 0; narrow[i] != '\0' && i + 1 < PATH_CAPACITY; ++i) {
        path[i] = (NRChar)(unsigned char)narrow[i];
    }
    path[i] = 0;
    return path;
}

static void wait(double seconds)
{
    struct timespec t;
    double scaled = seconds * timeScale;
    t.tv_sec = (time_t)scaled;
    t.tv_nsec = (long)((scaled - (double)t.tv_sec) * 1e9);
    nanosleep(&t, NULL);
}

/* Reports a call's result; a failure is counted and the scene goes on. */
static void check(const char* what, NRResult result)
{
    if (result == NR_OK) {
        printf("  %s\n", what);
        return;
    }
    ++failures;
    printf("  %s: FAILED (%d)\n", what, (int)result);
#ifndef NEROVA_WIDE
    {
        const NRChar* message = NULL;
        NRError_GetLastErrorMessage(&message);
        if (message) {
            printf("    %s", message);
        }
    }
#endif
}

/* Whether the SoundFont folder holds any .sf2 file: without one MIDI cannot
 * sound, and the scene leaves its MIDI passage out. */
static int haveSoundFont(void)
{
    DIR* folder = opendir(SOUNDFONT_FOLDER);
    struct dirent* entry;
    int found = 0;
    if (folder == NULL) {
        return 0;
    }
    while (!found && (entry = readdir(folder)) != NULL) {
        size_t length = strlen(entry->d_name);
        found = length > 4 && strcmp(entry->d_name + length - 4, ".sf2") == 0;
    }
    closedir(folder);
    return found;
}

static double sceneClock(void)
{
    static struct timespec start;
    static int started = 0;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!started) {
        start = now;
        started = 1;
    }
    return (double)(now.tv_sec - start.tv_sec) + (double)(now.tv_nsec - start.tv_nsec) / 1e9;
}

static void step(const char* text)
{
    printf("[%5.1f s] %s\n", sceneClock(), text);
    fflush(stdout);
}

/* A chime on a loop travels from 12 m left of the listener to 12 m right of
 * it, 3 m in front, in about four seconds. */
static void moveSoundAcross(void)
{
    NRHandle sound = 0;
    int i;
    const int steps = 40;
    check("chime created as a free-standing 3D sound", NRSound_Create(mediaPath("se_chime.ogg"), &sound));
    if (sound == 0) {
        return;
    }
    NRSound_Set3DEnabled(sound, 1);
    NRSound_SetLoopEnabled(sound, 1);
    NRSound_SetEmitterMaxDistance(sound, 30.0f);
    NRSound_SetEmitterPositionXYZ(sound, -12.0f, 0.0f, 3.0f);
    NRSound_SetEmitterVelocityXYZ(sound, 6.0f, 0.0f, 0.0f);
    check("chime plays, left of the listener", NRSound_Play(sound));
    for (i = 0; i <= steps; ++i) {
        float x = -12.0f + 24.0f * (float)i / (float)steps;
        NRSound_SetEmitterPositionXYZ(sound, x, 0.0f, 3.0f);
        wait(0.1);
    }
    step("the chime has crossed to the right; it fades out and is released");
    check("chime fades out and stops", NRSound_FadeVolume(sound, 0.0f, 0.5, NR_SOUND_FADE_STOP));
    wait(0.7);
    NRObject_Release(sound);
}

int main(int argc, char** argv)
{
    int major = 0, minor = 0, revision = 0;
    int midi;
    NRResult result;
    /* The demo has no window of its own; MIDI asks for one, and any host
     * handle will do. */
    static int hostWindow;

    if (argc > 1) {
        mediaDir = argv[1];
    }
    if (argc > 2) {
        timeScale = atof(argv[2]);
        if (!(timeScale >= 0.0)) {
            fprintf(stderr, "usage: %s [MEDIA_DIR [TIME_SCALE]]\n", argv[0]);
            return 2;
        }
    }
    NRVersion_GetMajor(&major);
    NRVersion_GetMinor(&minor);
    NRVersion_GetRevision(&revision);
    printf("Nerova %d.%d.%d demo scene (%s text), sounds from %s\n", major, minor, revision,
        sizeof(NRChar) == 1 ? "narrow" : "wide", mediaDir);
    sceneClock();

    step("configure: no log, no console, directory files first, a cache of 16 sounds");
    NRConfig_SetApplicationLogEnabled(0);
    NRConfig_SetConsoleEnabled(0);
    NRConfig_SetFileAccessPriority(NR_FILE_ACCESS_DIRECTORY_FIRST);
    NRConfig_SetSoundCacheSize(16, 0);
    midi = haveSoundFont();
    if (midi) {
        step("configure: MIDI through the system's SoundFont (" SOUNDFONT_FOLDER ")");
        NRConfig_SetUserWindowHandle(&hostWindow);
        NRConfig_SetDirectMusicMode(1);
    } else {
        step("no SoundFont in " SOUNDFONT_FOLDER ": the scene's MIDI passage is left out");
    }

    step("initialise audio (the sound device, or the null output without one)");
    result = NRApplication_InitializeAudio();
    check("audio initialised", result);
    if (result != NR_OK) {
        return 1;
    }
    NRSoundListener_SetPositionXYZ(0.0f, 0.0f, 0.0f);
    NRSoundListener_SetDirectionXYZ(0.0f, 0.0f, 1.0f);
    NRSoundListener_SetUpDirectionXYZ(0.0f, 1.0f, 0.0f);

    step("BGM: the looping theme fades in over 2 s");
    check("BGM started", NRGameAudio_PlayBGM(mediaPath("bgm_loop.ogg"), 0.8f, 1.0f, 2.0));
    wait(4.0);

    step("BGS: wind joins over 1 s");
    check("BGS started", NRGameAudio_PlayBGS(mediaPath("bgs_wind.ogg"), 0.4f, 1.0f, 1.0));
    wait(2.5);

    step("SE: a beep, a coin, a hit");
    check("beep", NRGameAudio_PlaySE(mediaPath("se_beep.wav"), 1.0f, 1.0f));
    wait(0.5);
    check("coin", NRGameAudio_PlaySE(mediaPath("se_coin.wav"), 0.9f, 1.0f));
    wait(0.5);
    check("hit, pitched down", NRGameAudio_PlaySE(mediaPath("se_hit.wav"), 1.0f, 0.8f));
    wait(1.0);

    step("ME: the fanfare interrupts the BGM (it fades out and pauses, then comes back)");
    check("ME started", NRGameAudio_PlayME(mediaPath("me_fanfare.ogg"), 1.0f, 1.0f));
    wait(5.0);
    step("the BGM has come back after the fanfare");

    step("3D: effects left and right of the listener");
    check("beep on the left",
        NRGameAudio_PlaySE3DXYZ(mediaPath("se_beep.wav"), -5.0f, 0.0f, 1.0f, 20.0f, 1.0f, 1.0f));
    wait(0.6);
    check("beep on the right",
        NRGameAudio_PlaySE3DXYZ(mediaPath("se_beep.wav"), 5.0f, 0.0f, 1.0f, 20.0f, 1.0f, 1.0f));
    wait(0.6);
    step("3D: a chime moves across the listener");
    moveSoundAcross();

    if (midi) {
        step("BGM: the theme again, as MIDI, takes over");
        check("MIDI BGM started", NRGameAudio_PlayBGM(mediaPath("bgm_loop.mid"), 0.8f, 1.0f, 1.0));
        wait(5.0);
    }

    step("fade-out: BGS over 2 s, BGM over 3 s");
    check("BGS fading out", NRGameAudio_StopBGS(2.0));
    check("BGM fading out", NRGameAudio_StopBGM(3.0));
    wait(3.5);

    step("terminate");
    NRApplication_Terminate();
    printf("done, %d failed call(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
