@echo off
rem Runs quorvex.exe on a copy of the example catalog and shows the two
rem summary lines it updated.  The copy lives in a fresh directory under
rem %%TEMP%% that stands for two drives: C: holds \LISTS\CATALOG.TXT, D:
rem holds \ARCHIVE with the files the catalog names.  The example itself is
rem only read, so this runs from where the zip was unpacked, with
rem quorvex.exe in the folder above this one.
setlocal
set "examples=%~dp0"
:pick
set "work=%TEMP%\quorvex-example-%RANDOM%"
if exist "%work%" goto pick
mkdir "%work%\c\LISTS"
mkdir "%work%\d\ARCHIVE"
xcopy /e /q /y "%examples%lists" "%work%\c\LISTS\" >nul
if not exist "%work%\c\LISTS\CATALOG.TXT" exit /b 1
xcopy /e /q /y "%examples%archive" "%work%\d\ARCHIVE\" >nul
set "QUORVEX_DRIVES=C=%work%\c;D=%work%\d"
"%examples%..\quorvex.exe" C:\LISTS\CATALOG.TXT D:\ARCHIVE
set status=%errorlevel%
echo.
echo Summary lines of the updated catalog:
find "Total " < "%work%\c\LISTS\CATALOG.TXT"
rmdir /s /q "%work%"
exit /b %status%
