# Writes OUTPUT: one typesystem made of the FRAGMENTS, in order, inside the package element. The SCRIPTING
# fragments, the classes that scripts see, go inside their namespace, which Python does not see: its classes are
# top-level types of the module.
set(text "<?xml version=\"1.0\"?>\n<typesystem package=\"OmbrixEngine\">\n")
foreach(fragment ${FRAGMENTS})
    file(READ ${fragment} content)
    string(APPEND text "<!-- ${fragment} -->\n${content}\n")
endforeach()
string(APPEND text "<namespace-type name=\"Scripting\" visible=\"no\">\n")
foreach(fragment ${SCRIPTING})
    file(READ ${fragment} content)
    string(APPEND text "<!-- ${fragment} -->\n${content}\n")
endforeach()
string(APPEND text "</namespace-type>\n</typesystem>\n")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
