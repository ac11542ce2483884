# Writes OUTPUT: one typesystem made of the FRAGMENTS, in order, inside the package element.
set(text "<?xml version=\"1.0\"?>\n<typesystem package=\"OmbrixEngine\">\n")
foreach(fragment ${FRAGMENTS})
    file(READ ${fragment} content)
    string(APPEND text "<!-- ${fragment} -->\n${content}\n")
endforeach()
string(APPEND text "</typesystem>\n")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
