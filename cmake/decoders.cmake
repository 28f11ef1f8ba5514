# The decoders of compressed formats, each taken where its library is found
# and left out otherwise: the tool then names the format it cannot read.
# The static archives are preferred, so that the program stays one static
# executable with nothing to load at start-up; none of these libraries does
# any work before a file of its format is opened.
#
# Each found decoder adds its source to partigen_wav and defines
# PARTIGEN_HAVE_<NAME> there (src/wav/sound_file.cpp reads them).
set(partigen_decoders_found "")
if(PARTIGEN_DECODERS)
  find_library(PARTIGEN_OGG_LIBRARY NAMES libogg.a ogg)

  find_path(PARTIGEN_FLAC_INCLUDE_DIR FLAC/stream_decoder.h)
  find_library(PARTIGEN_FLAC_LIBRARY NAMES libFLAC.a FLAC)
  if(PARTIGEN_FLAC_INCLUDE_DIR AND PARTIGEN_FLAC_LIBRARY AND PARTIGEN_OGG_LIBRARY)
    target_sources(partigen_wav PRIVATE src/wav/flac_decoder.cpp)
    target_include_directories(partigen_wav SYSTEM PRIVATE ${PARTIGEN_FLAC_INCLUDE_DIR})
    target_compile_definitions(partigen_wav PRIVATE PARTIGEN_HAVE_FLAC FLAC__NO_DLL)
    target_link_libraries(partigen_wav PRIVATE ${PARTIGEN_FLAC_LIBRARY} ${PARTIGEN_OGG_LIBRARY} m)
    list(APPEND partigen_decoders_found FLAC)
  endif()

  find_path(PARTIGEN_VORBIS_INCLUDE_DIR vorbis/vorbisfile.h)
  find_library(PARTIGEN_VORBISFILE_LIBRARY NAMES libvorbisfile.a vorbisfile)
  find_library(PARTIGEN_VORBIS_LIBRARY NAMES libvorbis.a vorbis)
  if(PARTIGEN_VORBIS_INCLUDE_DIR AND PARTIGEN_VORBISFILE_LIBRARY AND PARTIGEN_VORBIS_LIBRARY AND PARTIGEN_OGG_LIBRARY)
    target_sources(partigen_wav PRIVATE src/wav/vorbis_decoder.cpp)
    target_include_directories(partigen_wav SYSTEM PRIVATE ${PARTIGEN_VORBIS_INCLUDE_DIR})
    target_compile_definitions(partigen_wav PRIVATE PARTIGEN_HAVE_VORBIS)
    target_link_libraries(partigen_wav PRIVATE ${PARTIGEN_VORBISFILE_LIBRARY} ${PARTIGEN_VORBIS_LIBRARY}
                          ${PARTIGEN_OGG_LIBRARY} m)
    list(APPEND partigen_decoders_found Vorbis)
  endif()

  find_path(PARTIGEN_OPUSFILE_INCLUDE_DIR opusfile.h PATH_SUFFIXES opus)
  find_library(PARTIGEN_OPUSFILE_LIBRARY NAMES libopusfile.a opusfile)
  find_library(PARTIGEN_OPUS_LIBRARY NAMES libopus.a opus)
  if(PARTIGEN_OPUSFILE_INCLUDE_DIR AND PARTIGEN_OPUSFILE_LIBRARY AND PARTIGEN_OPUS_LIBRARY AND PARTIGEN_OGG_LIBRARY)
    target_sources(partigen_wav PRIVATE src/wav/opus_decoder.cpp)
    target_include_directories(partigen_wav SYSTEM PRIVATE ${PARTIGEN_OPUSFILE_INCLUDE_DIR})
    target_compile_definitions(partigen_wav PRIVATE PARTIGEN_HAVE_OPUS)
    target_link_libraries(partigen_wav PRIVATE ${PARTIGEN_OPUSFILE_LIBRARY} ${PARTIGEN_OPUS_LIBRARY}
                          ${PARTIGEN_OGG_LIBRARY} m)
    list(APPEND partigen_decoders_found Opus)
  endif()

  find_path(PARTIGEN_MAD_INCLUDE_DIR mad.h)
  find_library(PARTIGEN_MAD_LIBRARY NAMES libmad.a mad)
  if(PARTIGEN_MAD_INCLUDE_DIR AND PARTIGEN_MAD_LIBRARY)
    target_sources(partigen_wav PRIVATE src/wav/mp3_decoder.cpp)
    target_include_directories(partigen_wav SYSTEM PRIVATE ${PARTIGEN_MAD_INCLUDE_DIR})
    target_compile_definitions(partigen_wav PRIVATE PARTIGEN_HAVE_MAD)
    target_link_libraries(partigen_wav PRIVATE ${PARTIGEN_MAD_LIBRARY})
    list(APPEND partigen_decoders_found MP3)
  endif()
endif()
message(STATUS "Decoders built in: ${partigen_decoders_found}")
