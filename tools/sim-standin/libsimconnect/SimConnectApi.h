/*
 * Declares a C interface shaped like the simulator's client library. It provides fixed-width
 * typedefs for Windows-style handle and integer types, result codes, ID and enumeration aliases,
 * the few structures passed by value or pointer, and one X-macro table. Each table row lists an
 * entry point with its kind, parameter list and argument list. This header expands the table once
 * to declare every function as returning HRESULT; code elsewhere can expand it again with its own
 * X to define or forward each entry point from the same lists. The extern "C" block keeps the
 * names unmangled for C callers.
 */
#pragma once

// The simulator's client interface as our stand-in library offers it: the
// types and the 68 entry points that simbridge forwards. Written from the
// interface's published parameter lists; on x86-64 Linux there is one calling
// convention, so the standard-call / caller-pops distinction disappears.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Signed, so codes with the top bit set are negative and a caller can treat any value below zero
// as failure.
typedef int32_t HRESULT;
// Fixed at 32 bits; unsigned long would be 64 bits on x86-64 Linux and would change every
// structure and parameter that uses DWORD.
typedef uint32_t DWORD;
// A 32-bit integer rather than C++ bool, so any nonzero value is true and it has the same width as
// DWORD parameters.
typedef int32_t BOOL;
// Handles are opaque pointers; nothing in this header reads through them.
typedef void* HANDLE;
typedef void* HWND;
// Only SimConnect_Open uses this alias, for its client name; the other string parameters are
// written as const char*.
typedef const char* LPCSTR;

// Success is zero; each code below has the top bit set and so compares below zero.
#define SIMCONNECT_S_OK ((HRESULT)0)
// The hex literals are cast to HRESULT, which wraps them to negative int32_t values; 0x80004001
// becomes -2147467263.
#define SIMCONNECT_E_NOTIMPL ((HRESULT)0x80004001)
#define SIMCONNECT_E_POINTER ((HRESULT)0x80004003)
#define SIMCONNECT_E_FAIL ((HRESULT)0x80004005)
#define SIMCONNECT_E_HANDLE ((HRESULT)0x80070006)
#define SIMCONNECT_E_INVALIDARG ((HRESULT)0x80070057)

// Every ID type is a DWORD alias, so the compiler does not stop one kind of ID being passed where
// another is expected; the names only show the role of each parameter.
typedef DWORD SIMCONNECT_OBJECT_ID;
// Client event IDs are passed in by the caller: SimConnect_MapClientEventToSimEvent ties one to an
// event name, and SimConnect_TransmitClientEvent sends it.
typedef DWORD SIMCONNECT_CLIENT_EVENT_ID;
typedef DWORD SIMCONNECT_NOTIFICATION_GROUP_ID;
// Input group IDs appear only in the input-event and input-group entry points, which keeps them
// apart from notification groups in every prototype.
typedef DWORD SIMCONNECT_INPUT_GROUP_ID;
typedef DWORD SIMCONNECT_DATA_DEFINITION_ID;
// Request IDs are passed to the AI-creation, data-request, system-state and weather-request entry
// points.
typedef DWORD SIMCONNECT_DATA_REQUEST_ID;
typedef DWORD SIMCONNECT_CLIENT_DATA_ID;
// Client data definitions have their own alias, distinct from SIMCONNECT_DATA_DEFINITION_ID,
// although both are DWORD.
typedef DWORD SIMCONNECT_CLIENT_DATA_DEFINITION_ID;

// Enumerations and flag sets travel as 32-bit values.
typedef DWORD SIMCONNECT_DATATYPE;
// SIMCONNECT_PERIOD goes to SimConnect_RequestDataOnSimObject and the client-data period to
// SimConnect_RequestClientData; the two are the same type under separate names.
typedef DWORD SIMCONNECT_PERIOD;
typedef DWORD SIMCONNECT_CLIENT_DATA_PERIOD;
typedef DWORD SIMCONNECT_SIMOBJECT_TYPE;
typedef DWORD SIMCONNECT_STATE;
// 0x10 below is a single bit of this set, so it can be OR-ed with other bits in one Flags
// argument.
typedef DWORD SIMCONNECT_EVENT_FLAG;
typedef DWORD SIMCONNECT_DATA_REQUEST_FLAG;
typedef DWORD SIMCONNECT_DATA_SET_FLAG;
typedef DWORD SIMCONNECT_CREATE_CLIENT_DATA_FLAG;
typedef DWORD SIMCONNECT_CLIENT_DATA_REQUEST_FLAG;
typedef DWORD SIMCONNECT_CLIENT_DATA_SET_FLAG;

// Typed as an object ID, so the value 0 fits ObjectID parameters such as that of
// SimConnect_TransmitClientEvent without a cast.
#define SIMCONNECT_OBJECT_ID_USER ((SIMCONNECT_OBJECT_ID)0)
// Typed as a notification group ID, so it fits the GroupID parameter of
// SimConnect_TransmitClientEvent and of the notification-group calls without a cast.
#define SIMCONNECT_GROUP_PRIORITY_HIGHEST ((SIMCONNECT_NOTIFICATION_GROUP_ID)1)
#define SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY ((SIMCONNECT_EVENT_FLAG)0x10)

// The members take 4+2+2+8 = 16 bytes with no padding, because each sits at a multiple of its own
// alignment. It is passed by value as const to the two mission-action entry points.
typedef struct SIMCONNECT_GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    // A byte array keeps its order regardless of host byte order, unlike Data1 to Data3.
    uint8_t Data4[8];
} SIMCONNECT_GUID;

// Six doubles take 48 bytes and the two DWORDs 8 more, 56 in all, with no tail padding since 56 is
// a multiple of 8. SimConnect_AICreateNonATCAircraft and SimConnect_AICreateSimulatedObject take
// it by value, so each call copies all 56 bytes.
typedef struct SIMCONNECT_DATA_INITPOSITION {
    double Latitude;
    double Longitude;
    double Altitude;
    double Pitch;
    double Bank;
    double Heading;
    // OnGround and Airspeed are DWORD, not double, so the airspeed is a whole number.
    DWORD OnGround;
    DWORD Airspeed;
} SIMCONNECT_DATA_INITPOSITION;

// Three DWORDs, 12 bytes. DispatchProc and SimConnect_GetNextDispatch hand records over as a
// pointer to this header plus a separate byte count.
typedef struct SIMCONNECT_RECV {
    DWORD dwSize;
    DWORD dwVersion;
    DWORD dwID;
} SIMCONNECT_RECV;

// pContext has the same type as the pContext argument of SimConnect_CallDispatch, the entry point
// that takes this callback.
typedef void (*DispatchProc)(SIMCONNECT_RECV* pData, DWORD cbData, void* pContext);

// Every entry point, in the forwarding library's export order:
// X(name, kind, (parameter list), (argument list)). `kind` is CONNECTION for
// the four that really talk to the simulator stand-in, NOTIMPL for the rest.
#define SIMCONNECT_ENTRY_POINTS(X) \
    X(SimConnect_AICreateEnrouteATCAircraft, NOTIMPL, \
      (HANDLE hSimConnect, const char* szContainerTitle, const char* szTailNumber, int iFlightNumber, \
       const char* szFlightPlanPath, double dFlightPlanPosition, BOOL bTouchAndGo, SIMCONNECT_DATA_REQUEST_ID RequestID), \
      (hSimConnect, szContainerTitle, szTailNumber, iFlightNumber, szFlightPlanPath, dFlightPlanPosition, bTouchAndGo, RequestID)) \
    X(SimConnect_AICreateNonATCAircraft, NOTIMPL, \
      (HANDLE hSimConnect, const char* szContainerTitle, const char* szTailNumber, SIMCONNECT_DATA_INITPOSITION InitPos, \
       SIMCONNECT_DATA_REQUEST_ID RequestID), \
      (hSimConnect, szContainerTitle, szTailNumber, InitPos, RequestID)) \
    X(SimConnect_AICreateParkedATCAircraft, NOTIMPL, \
      (HANDLE hSimConnect, const char* szContainerTitle, const char* szTailNumber, const char* szAirportID, \
       SIMCONNECT_DATA_REQUEST_ID RequestID), \
      (hSimConnect, szContainerTitle, szTailNumber, szAirportID, RequestID)) \
    X(SimConnect_AICreateSimulatedObject, NOTIMPL, \
      (HANDLE hSimConnect, const char* szContainerTitle, SIMCONNECT_DATA_INITPOSITION InitPos, SIMCONNECT_DATA_REQUEST_ID RequestID), \
      (hSimConnect, szContainerTitle, InitPos, RequestID)) \
    X(SimConnect_AIReleaseControl, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_DATA_REQUEST_ID RequestID), \
      (hSimConnect, ObjectID, RequestID)) \
    X(SimConnect_AIRemoveObject, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_DATA_REQUEST_ID RequestID), \
      (hSimConnect, ObjectID, RequestID)) \
    X(SimConnect_AISetAircraftFlightPlan, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID, const char* szFlightPlanPath, SIMCONNECT_DATA_REQUEST_ID RequestID), \
      (hSimConnect, ObjectID, szFlightPlanPath, RequestID)) \
    X(SimConnect_AddClientEventToNotificationGroup, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, SIMCONNECT_CLIENT_EVENT_ID EventID, BOOL bMaskable), \
      (hSimConnect, GroupID, EventID, bMaskable)) \
    X(SimConnect_AddToClientDataDefinition, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID, DWORD dwOffset, DWORD dwSizeOrType, float fEpsilon, \
       DWORD DatumID), \
      (hSimConnect, DefineID, dwOffset, dwSizeOrType, fEpsilon, DatumID)) \
    X(SimConnect_AddToDataDefinition, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID, const char* DatumName, const char* UnitsName, \
       SIMCONNECT_DATATYPE DatumType, float fEpsilon, DWORD DatumID), \
      (hSimConnect, DefineID, DatumName, UnitsName, DatumType, fEpsilon, DatumID)) \
    X(SimConnect_CallDispatch, NOTIMPL, \
      (HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext), \
      (hSimConnect, pfcnDispatch, pContext)) \
    X(SimConnect_CameraSetRelative6DOF, NOTIMPL, \
      (HANDLE hSimConnect, float fDeltaX, float fDeltaY, float fDeltaZ, float fPitchDeg, float fBankDeg, float fHeadingDeg), \
      (hSimConnect, fDeltaX, fDeltaY, fDeltaZ, fPitchDeg, fBankDeg, fHeadingDeg)) \
    X(SimConnect_ClearClientDataDefinition, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID), \
      (hSimConnect, DefineID)) \
    X(SimConnect_ClearDataDefinition, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID), \
      (hSimConnect, DefineID)) \
    X(SimConnect_ClearInputGroup, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_INPUT_GROUP_ID GroupID), \
      (hSimConnect, GroupID)) \
    X(SimConnect_ClearNotificationGroup, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID), \
      (hSimConnect, GroupID)) \
    X(SimConnect_Close, CONNECTION, \
      (HANDLE hSimConnect), \
      (hSimConnect)) \
    X(SimConnect_CompleteCustomMissionAction, NOTIMPL, \
      (HANDLE hSimConnect, const SIMCONNECT_GUID guidInstanceId), \
      (hSimConnect, guidInstanceId)) \
    X(SimConnect_CreateClientData, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_ID ClientDataID, DWORD dwSize, SIMCONNECT_CREATE_CLIENT_DATA_FLAG Flags), \
      (hSimConnect, ClientDataID, dwSize, Flags)) \
    X(SimConnect_ExecuteMissionAction, NOTIMPL, \
      (HANDLE hSimConnect, const SIMCONNECT_GUID guidInstanceId), \
      (hSimConnect, guidInstanceId)) \
    X(SimConnect_FlightLoad, NOTIMPL, \
      (HANDLE hSimConnect, const char* szFileName), \
      (hSimConnect, szFileName)) \
    X(SimConnect_FlightPlanLoad, NOTIMPL, \
      (HANDLE hSimConnect, const char* szFileName), \
      (hSimConnect, szFileName)) \
    X(SimConnect_FlightSave, NOTIMPL, \
      (HANDLE hSimConnect, const char* szFileName, const char* szTitle, const char* szDescription, DWORD Flags), \
      (hSimConnect, szFileName, szTitle, szDescription, Flags)) \
    X(SimConnect_GetLastSentPacketID, NOTIMPL, \
      (HANDLE hSimConnect, DWORD* pdwError), \
      (hSimConnect, pdwError)) \
    X(SimConnect_GetNextDispatch, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_RECV** ppData, DWORD* pcbData), \
      (hSimConnect, ppData, pcbData)) \
    X(SimConnect_InsertString, NOTIMPL, \
      (char* pDest, DWORD cbDest, void** ppEnd, DWORD* pcbStringV, const char* pSource), \
      (pDest, cbDest, ppEnd, pcbStringV, pSource)) \
    X(SimConnect_MapClientDataNameToID, NOTIMPL, \
      (HANDLE hSimConnect, const char* szClientDataName, SIMCONNECT_CLIENT_DATA_ID ClientDataID), \
      (hSimConnect, szClientDataName, ClientDataID)) \
    X(SimConnect_MapClientEventToSimEvent, CONNECTION, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID, const char* EventName), \
      (hSimConnect, EventID, EventName)) \
    X(SimConnect_MapInputEventToClientEvent, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_INPUT_GROUP_ID GroupID, const char* szInputDefinition, \
       SIMCONNECT_CLIENT_EVENT_ID DownEventID, DWORD DownValue, SIMCONNECT_CLIENT_EVENT_ID UpEventID, DWORD UpValue, \
       BOOL bMaskable), \
      (hSimConnect, GroupID, szInputDefinition, DownEventID, DownValue, UpEventID, UpValue, bMaskable)) \
    X(SimConnect_MenuAddItem, NOTIMPL, \
      (HANDLE hSimConnect, const char* szMenuItem, SIMCONNECT_CLIENT_EVENT_ID MenuEventID, DWORD dwData), \
      (hSimConnect, szMenuItem, MenuEventID, dwData)) \
    X(SimConnect_MenuAddSubItem, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID, const char* szMenuItem, \
       SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID, DWORD dwData), \
      (hSimConnect, MenuEventID, szMenuItem, SubMenuEventID, dwData)) \
    X(SimConnect_MenuDeleteItem, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID), \
      (hSimConnect, MenuEventID)) \
    X(SimConnect_MenuDeleteSubItem, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID, const SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID), \
      (hSimConnect, MenuEventID, SubMenuEventID)) \
    X(SimConnect_Open, CONNECTION, \
      (HANDLE* phSimConnect, LPCSTR szName, HWND hWnd, DWORD UserEventWin32, HANDLE hEventHandle, DWORD ConfigIndex), \
      (phSimConnect, szName, hWnd, UserEventWin32, hEventHandle, ConfigIndex)) \
    X(SimConnect_RemoveClientEvent, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, SIMCONNECT_CLIENT_EVENT_ID EventID), \
      (hSimConnect, GroupID, EventID)) \
    X(SimConnect_RemoveInputEvent, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_INPUT_GROUP_ID GroupID, const char* szInputDefinition), \
      (hSimConnect, GroupID, szInputDefinition)) \
    X(SimConnect_RequestClientData, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_ID ClientDataID, SIMCONNECT_DATA_REQUEST_ID RequestID, \
       SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID, SIMCONNECT_CLIENT_DATA_PERIOD Period, \
       SIMCONNECT_CLIENT_DATA_REQUEST_FLAG Flags, DWORD origin, DWORD interval, DWORD limit), \
      (hSimConnect, ClientDataID, RequestID, DefineID, Period, Flags, origin, interval, limit)) \
    X(SimConnect_RequestDataOnSimObject, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, SIMCONNECT_DATA_DEFINITION_ID DefineID, \
       SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_PERIOD Period, SIMCONNECT_DATA_REQUEST_FLAG Flags, DWORD origin, \
       DWORD interval, DWORD limit), \
      (hSimConnect, RequestID, DefineID, ObjectID, Period, Flags, origin, interval, limit)) \
    X(SimConnect_RequestDataOnSimObjectType, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, SIMCONNECT_DATA_DEFINITION_ID DefineID, \
       DWORD dwRadiusMeters, SIMCONNECT_SIMOBJECT_TYPE type), \
      (hSimConnect, RequestID, DefineID, dwRadiusMeters, type)) \
    X(SimConnect_RequestNotificationGroup, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD dwReserved, DWORD Flags), \
      (hSimConnect, GroupID, dwReserved, Flags)) \
    X(SimConnect_RequestReservedKey, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID, const char* szKeyChoice1, const char* szKeyChoice2, \
       const char* szKeyChoice3), \
      (hSimConnect, EventID, szKeyChoice1, szKeyChoice2, szKeyChoice3)) \
    X(SimConnect_RequestResponseTimes, NOTIMPL, \
      (HANDLE hSimConnect, DWORD nCount, float* fElapsedSeconds), \
      (hSimConnect, nCount, fElapsedSeconds)) \
    X(SimConnect_RequestSystemState, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, const char* szState), \
      (hSimConnect, RequestID, szState)) \
    X(SimConnect_RetrieveString, NOTIMPL, \
      (SIMCONNECT_RECV* pData, DWORD cbData, void* pStringV, char** pszString, DWORD* pcbString), \
      (pData, cbData, pStringV, pszString, pcbString)) \
    X(SimConnect_SetClientData, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_ID ClientDataID, SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID, \
       SIMCONNECT_CLIENT_DATA_SET_FLAG Flags, DWORD dwReserved, DWORD cbUnitSize, void* pDataSet), \
      (hSimConnect, ClientDataID, DefineID, Flags, dwReserved, cbUnitSize, pDataSet)) \
    X(SimConnect_SetDataOnSimObject, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID, SIMCONNECT_OBJECT_ID ObjectID, \
       SIMCONNECT_DATA_SET_FLAG Flags, DWORD ArrayCount, DWORD cbUnitSize, void* pDataSet), \
      (hSimConnect, DefineID, ObjectID, Flags, ArrayCount, cbUnitSize, pDataSet)) \
    X(SimConnect_SetInputGroupPriority, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_INPUT_GROUP_ID GroupID, DWORD uPriority), \
      (hSimConnect, GroupID, uPriority)) \
    X(SimConnect_SetInputGroupState, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_INPUT_GROUP_ID GroupID, DWORD dwState), \
      (hSimConnect, GroupID, dwState)) \
    X(SimConnect_SetNotificationGroupPriority, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD uPriority), \
      (hSimConnect, GroupID, uPriority)) \
    X(SimConnect_SetSystemEventState, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID, SIMCONNECT_STATE dwState), \
      (hSimConnect, EventID, dwState)) \
    X(SimConnect_SetSystemState, NOTIMPL, \
      (HANDLE hSimConnect, const char* szState, DWORD dwInteger, float fFloat, const char* szString), \
      (hSimConnect, szState, dwInteger, fFloat, szString)) \
    X(SimConnect_SubscribeToSystemEvent, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID, const char* SystemEventName), \
      (hSimConnect, EventID, SystemEventName)) \
    X(SimConnect_TransmitClientEvent, CONNECTION, \
      (HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD dwData, \
       SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, SIMCONNECT_EVENT_FLAG Flags), \
      (hSimConnect, ObjectID, EventID, dwData, GroupID, Flags)) \
    X(SimConnect_UnsubscribeFromSystemEvent, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID), \
      (hSimConnect, EventID)) \
    X(SimConnect_WeatherCreateStation, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, const char* szICAO, const char* szName, float lat, \
       float lon, float alt), \
      (hSimConnect, RequestID, szICAO, szName, lat, lon, alt)) \
    X(SimConnect_WeatherCreateThermal, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, float lat, float lon, float alt, float radius, \
       float height, float coreRate, float coreTurbulence, float sinkRate, float sinkTurbulence, float coreSize, \
       float coreTransitionSize, float sinkLayerSize, float sinkTransitionSize), \
      (hSimConnect, RequestID, lat, lon, alt, radius, height, coreRate, coreTurbulence, sinkRate, sinkTurbulence, \
       coreSize, coreTransitionSize, sinkLayerSize, sinkTransitionSize)) \
    X(SimConnect_WeatherRemoveStation, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, const char* szICAO), \
      (hSimConnect, RequestID, szICAO)) \
    X(SimConnect_WeatherRemoveThermal, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID), \
      (hSimConnect, ObjectID)) \
    X(SimConnect_WeatherRequestCloudState, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, float minLat, float minLon, float minAlt, float maxLat, \
       float maxLon, float maxAlt, DWORD dwFlags), \
      (hSimConnect, RequestID, minLat, minLon, minAlt, maxLat, maxLon, maxAlt, dwFlags)) \
    X(SimConnect_WeatherRequestInterpolatedObservation, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, float lat, float lon, float alt), \
      (hSimConnect, RequestID, lat, lon, alt)) \
    X(SimConnect_WeatherRequestObservationAtNearestStation, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, float lat, float lon), \
      (hSimConnect, RequestID, lat, lon)) \
    X(SimConnect_WeatherRequestObservationAtStation, NOTIMPL, \
      (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, const char* szICAO), \
      (hSimConnect, RequestID, szICAO)) \
    X(SimConnect_WeatherSetDynamicUpdateRate, NOTIMPL, \
      (HANDLE hSimConnect, DWORD dwRate), \
      (hSimConnect, dwRate)) \
    X(SimConnect_WeatherSetModeCustom, NOTIMPL, \
      (HANDLE hSimConnect), \
      (hSimConnect)) \
    X(SimConnect_WeatherSetModeGlobal, NOTIMPL, \
      (HANDLE hSimConnect), \
      (hSimConnect)) \
    X(SimConnect_WeatherSetModeServer, NOTIMPL, \
      (HANDLE hSimConnect, DWORD dwPort, DWORD dwSeconds), \
      (hSimConnect, dwPort, dwSeconds)) \
    X(SimConnect_WeatherSetModeTheme, NOTIMPL, \
      (HANDLE hSimConnect, const char* szThemeName), \
      (hSimConnect, szThemeName)) \
    X(SimConnect_WeatherSetObservation, NOTIMPL, \
      (HANDLE hSimConnect, DWORD Seconds, const char* szMETAR), \
      (hSimConnect, Seconds, szMETAR))

// Turns one table row into a prototype: name plus params gives, for example, HRESULT
// SimConnect_Close (HANDLE hSimConnect). kind and args are unused, and parameter names are
// harmless in a declaration.
#define SIMCONNECT_DECLARE_ENTRY_POINT(name, kind, params, args) HRESULT name params;
// Because kind is dropped, CONNECTION and NOTIMPL rows are declared alike, including
// SimConnect_InsertString and SimConnect_RetrieveString, which take no handle. The following
// #undef frees the helper name for other X macros.
SIMCONNECT_ENTRY_POINTS(SIMCONNECT_DECLARE_ENTRY_POINT)
#undef SIMCONNECT_DECLARE_ENTRY_POINT

#ifdef __cplusplus
}
#endif
