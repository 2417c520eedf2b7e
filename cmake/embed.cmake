# cmake -DINPUT=FILE -DOUTPUT=FILE -P embed.cmake
# Writes the bytes of INPUT as a list of numbers, to be included between the braces of an array.
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "(..)" "0x\\1,\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "${bytes}")
