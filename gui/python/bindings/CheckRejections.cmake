# Fails when the generator skipped a function of the module for want of a conversion, or a class that scripts see
# for want of a typesystem entry: each is part of the scripting interface. The generator lists what it skipped, by
# reason, in DIRECTORY/mjb_rejected_*.log; what the typesystem itself rejects is not counted.
file(GLOB logs ${DIRECTORY}/mjb_rejected_*.log)
set(rejected "")
foreach(log ${logs})
    file(STRINGS ${log} lines)
    set(reason "")
    foreach(line ${lines})
        if(line MATCHES "^[A-Z][a-z]")
            set(reason "${line}")
        elseif(line MATCHES "^ - .*Scripting::(GuiApp|PyGuiApplication|PyModalDialog|PyPanel|PyTabWidget|PyViewer)::"
               AND reason MATCHES "^(Unmatched|Incompatible)")
            string(APPEND rejected "${reason}: ${line}\n")
        endif()
    endforeach()
endforeach()
if(rejected)
    message(FATAL_ERROR "The generator rejected part of the OmbrixGui module:\n${rejected}")
endif()
