# Fixtures of the on-device recognizer's tests and benchmark, made at build time: random-weight
# Whisper models in whisper.cpp's ggml format (tools/write-whisper-model.py) and real speech
# (espeak-ng), encoded as the recorder encodes it (AAC .m4a, 16 kHz mono, 32 kbit/s).
find_program(WENDLE_PYTHON3 python3 REQUIRED)
find_program(WENDLE_ESPEAK espeak-ng REQUIRED)
find_program(WENDLE_FFMPEG ffmpeg REQUIRED)

set(WENDLE_FIXTURE_DIR "${CMAKE_BINARY_DIR}/fixtures")
set(WENDLE_TINY_MODEL "${WENDLE_FIXTURE_DIR}/ggml-tiny-random.bin")
set(WENDLE_BASE_MODEL "${WENDLE_FIXTURE_DIR}/ggml-base-random.bin")
set(WENDLE_SPEECH_M4A "${WENDLE_FIXTURE_DIR}/speech.m4a")
set(WENDLE_MODEL_WRITER_SCRIPT "${CMAKE_SOURCE_DIR}/tools/write-whisper-model.py")

foreach(size tiny base)
  string(TOUPPER ${size} _upper)
  add_custom_command(OUTPUT "${WENDLE_${_upper}_MODEL}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${WENDLE_FIXTURE_DIR}"
    COMMAND "${WENDLE_PYTHON3}" "${WENDLE_MODEL_WRITER_SCRIPT}" --size ${size} "${WENDLE_${_upper}_MODEL}"
    DEPENDS "${WENDLE_MODEL_WRITER_SCRIPT}"
    COMMENT "Writing a random-weight ${size} Whisper model")
endforeach()

add_custom_command(OUTPUT "${WENDLE_SPEECH_M4A}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${WENDLE_FIXTURE_DIR}"
  COMMAND "${WENDLE_ESPEAK}" -w "${WENDLE_FIXTURE_DIR}/speech.wav"
          "Hold the key, say a few words, and let go. The text appears where you were typing."
  COMMAND "${WENDLE_FFMPEG}" -loglevel error -y -i "${WENDLE_FIXTURE_DIR}/speech.wav"
          -ar 16000 -ac 1 -c:a aac -b:a 32k "${WENDLE_SPEECH_M4A}"
  COMMENT "Recording a speech fixture with espeak-ng")

add_custom_target(wendle_whisper_fixtures DEPENDS "${WENDLE_TINY_MODEL}" "${WENDLE_SPEECH_M4A}")
add_custom_target(wendle_whisper_bench_fixtures DEPENDS "${WENDLE_BASE_MODEL}" "${WENDLE_SPEECH_M4A}")

# wendle_use_whisper_fixtures(target): the test finds the fixtures through these definitions.
function(wendle_use_whisper_fixtures target)
  add_dependencies(${target} wendle_whisper_fixtures)
  target_compile_definitions(${target} PRIVATE
    WENDLE_TINY_MODEL="${WENDLE_TINY_MODEL}"
    WENDLE_BASE_MODEL="${WENDLE_BASE_MODEL}"
    WENDLE_SPEECH_M4A="${WENDLE_SPEECH_M4A}"
    WENDLE_MODEL_WRITER="${WENDLE_MODEL_WRITER_SCRIPT}")
endfunction()
