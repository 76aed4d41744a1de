// libsndfile and PortAudio opened on demand: with the codecs and the sound servers' client
// libraries they bring (FLAC, Vorbis, Opus, MPEG, ALSA, JACK), they are a dozen libraries that
// nothing before the first paint plays through. Every function the program calls is defined here.

#include <portaudio.h>
#include <sndfile.h>

#include "platform/linux/on_demand/library.hpp"

namespace {

constinit ferrow::platform::OnDemandLibrary sndfile_library("libsndfile.so.1");
constinit ferrow::platform::OnDemandLibrary portaudio_library("libportaudio.so.2");

const bool opened_after_paint =
    ferrow::platform::open_after_first_paint({&sndfile_library, &portaudio_library});

}  // namespace

FERROW_ON_DEMAND(sndfile_library, SNDFILE*, sf_open, (const char* path, int mode, SF_INFO* info),
                 (path, mode, info))
FERROW_ON_DEMAND(sndfile_library, int, sf_error, (SNDFILE * sound), (sound))
FERROW_ON_DEMAND(sndfile_library, const char*, sf_strerror, (SNDFILE * sound), (sound))
FERROW_ON_DEMAND(sndfile_library, sf_count_t, sf_readf_float,
                 (SNDFILE * sound, float* samples, sf_count_t frames), (sound, samples, frames))
FERROW_ON_DEMAND(sndfile_library, int, sf_close, (SNDFILE * sound), (sound))

FERROW_ON_DEMAND(portaudio_library, PaError, Pa_Initialize, (void), ())
FERROW_ON_DEMAND(portaudio_library, PaError, Pa_Terminate, (void), ())
FERROW_ON_DEMAND(portaudio_library, const char*, Pa_GetErrorText, (PaError code), (code))
FERROW_ON_DEMAND(portaudio_library, PaError, Pa_OpenDefaultStream,
                 (PaStream * *stream, int inputs, int outputs, PaSampleFormat format, double rate,
                  unsigned long frames_per_buffer, PaStreamCallback* callback, void* user_data),
                 (stream, inputs, outputs, format, rate, frames_per_buffer, callback, user_data))
FERROW_ON_DEMAND(portaudio_library, PaError, Pa_StartStream, (PaStream * stream), (stream))
FERROW_ON_DEMAND(portaudio_library, PaError, Pa_StopStream, (PaStream * stream), (stream))
FERROW_ON_DEMAND(portaudio_library, PaError, Pa_AbortStream, (PaStream * stream), (stream))
FERROW_ON_DEMAND(portaudio_library, PaError, Pa_CloseStream, (PaStream * stream), (stream))
FERROW_ON_DEMAND(portaudio_library, PaError, Pa_WriteStream,
                 (PaStream * stream, const void* buffer, unsigned long frames),
                 (stream, buffer, frames))
