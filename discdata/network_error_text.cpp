/*
 * Turns a Windows Sockets error number into its message in the interface language. The number is
 * looked up by binary search in a fixed table of pairs of number and string id, and the string id
 * is then loaded in the current language; a number not in the table gets the unknown-error text.
 */
#include "discdata/network_error_text.h"

#include "interface/interface_language.h"
#include "lang/string_ids.h"

#include <algorithm>
#include <iterator>

QString NetworkErrorText(int error)
{
    // Pairs an error number with the string id of its message.
    struct Entry {
        int code;
        int text;
    };
    // In number order.
    static constexpr Entry kTexts[] = {
        {0, SocketNoErrorString},          {10004, WSAEINTRString},
        {10009, WSAEBADFString},           {10013, WSAEACCESString},
        {10014, WSAEFAULTString},          {10022, WSAEINVALString},
        {10024, WSAEMFILEString},          {10035, WSAEWOULDBLOCKString},
        {10036, WSAEINPROGRESSString},     {10037, WSAEALREADYString},
        {10038, WSAENOTSOCKString},        {10039, WSAEDESTADDRREQString},
        {10040, WSAEMSGSIZEString},        {10041, WSAEPROTOTYPEString},
        {10042, WSAENOPROTOOPTString},     {10043, WSAEPROTONOSUPPORTString},
        {10044, WSAESOCKTNOSUPPORTString}, {10045, WSAEOPNOTSUPPString},
        {10046, WSAEPFNOSUPPORTString},    {10047, WSAEAFNOSUPPORTString},
        {10048, WSAEADDRINUSEString},      {10049, WSAEADDRNOTAVAILString},
        {10050, WSAENETDOWNString},        {10051, WSAENETUNREACHString},
        {10052, WSAENETRESETString},       {10053, WSAECONNABORTEDString},
        {10054, WSAECONNRESETString},      {10055, WSAENOBUFSString},
        {10056, WSAEISCONNString},         {10057, WSAENOTCONNString},
        {10058, WSAESHUTDOWNString},       {10059, WSAETOOMANYREFSString},
        {10060, WSAETIMEDOUTString},       {10061, WSAECONNREFUSEDString},
        {10062, WSAELOOPString},           {10063, WSAENAMETOOLONGString},
        {10064, WSAEHOSTDOWNString},       {10065, WSAEHOSTUNREACHString},
        {10066, WSAENOTEMPTYString},       {10067, WSAEPROCLIMString},
        {10068, WSAEUSERSString},          {10069, WSAEDQUOTString},
        {10070, WSAESTALEString},          {10071, WSAEREMOTEString},
        {10091, WSASYSNOTREADYString},     {10092, WSAVERNOTSUPPORTEDString},
        {10093, WSANOTINITIALISEDString},  {11001, WSAHOST_NOT_FOUNDString},
        {11002, WSATRY_AGAINString},       {11003, WSANO_RECOVERYString},
        {11004, WSANO_DATAString},
    };
    // lower_bound only works because the table is sorted by code. It returns the first entry whose
    // code is not below error. For 10060 that is the WSAETIMEDOUT entry itself.
    const auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), error,
                                     [](const Entry& e, int code) { return e.code < code; });
    // A gap such as 10072 lands on the 10091 entry. A number above 11004 lands on the end, and a
    // negative one lands on the entry for 0. None of these matches, so each gets
    // SocketUnknownErrorString.
    return LoadLangStr(it != std::end(kTexts) && it->code == error ? it->text : SocketUnknownErrorString);
}
