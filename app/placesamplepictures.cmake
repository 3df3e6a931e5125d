# Puts the sample pictures beside the program, which loads its pictures from its own directory,
# without ever overwriting pictures that the user put there in their place.
#
#   cmake -D SAMPLES=<directory> -D PROGRAM_DIRECTORY=<directory> -P placesamplepictures.cmake
#
# SAMPLES holds the pictures that the build has just made. A picture in the program's directory
# is replaced only where there is none, or where it is, byte for byte, a sample: the one just
# made, or the one that this script put there last time, whose SHA-256 it keeps in SAMPLES as
# <name>.placed. A picture of any other content is the user's and stays. Neither the pictures
# beside the program nor the records are outputs of a build rule, so that no rebuild and no
# `--target clean` removes or remakes them.
foreach(name image1.bmp image2.bmp)
    set(sample ${SAMPLES}/${name})
    set(picture ${PROGRAM_DIRECTORY}/${name})
    set(record ${SAMPLES}/${name}.placed)
    file(SHA256 ${sample} sample_hash)
    if(EXISTS ${picture})
        file(SHA256 ${picture} picture_hash)
        set(placed_hash "")
        if(EXISTS ${record})
            file(READ ${record} placed_hash)
        endif()
        if(NOT picture_hash STREQUAL sample_hash AND NOT picture_hash STREQUAL placed_hash)
            continue()
        endif()
    endif()
    file(COPY_FILE ${sample} ${picture} ONLY_IF_DIFFERENT)
    file(WRITE ${record} ${sample_hash})
endforeach()
