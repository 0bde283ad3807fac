#pragma once

// Where a fault report of the link was raised; the number travels in the report text, so a
// technician's screenshot points at the check that failed.
enum Q7Fault : unsigned short
{
    kFaultRtuCrc = 332,
    kFaultKalderCrc = 443,
    kFaultKalderDle = 448,
    kFaultAsciiLrc = 487,
    kFaultRxState = 504,
    kFaultCrcOverNothing = 587,
    kFaultAsciiParserState = 913,
    kFaultAsciiTxState = 1073,
    kFaultKalderTxState = 1301,
    kFaultRtuFunction = 1387,
    kFaultRtuParserState = 1440,
    kFaultPcFileType = 1605,
    kFaultUnknownType = 1609,
    kFaultFileTimer = 1619,
    kFaultFileRxFault = 1655,
    kFaultFileBlockType = 1718,
    kFaultFileNoAck = 1757,
    kFaultFileCreate = 2661,
    kFaultEmbeddedFunction = 2719,
};
