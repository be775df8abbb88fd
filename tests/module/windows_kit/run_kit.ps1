# The module's round trip on Windows (runs only there; 32-bit programs, so a
# 64-bit Windows runs them through WOW64). host.exe loads qorZQUkr.ewk from
# its own directory together with the fake engine and volume libraries, and
# checks every slot, the rewritten text and the volume. Each scenario runs
# host.exe from a fresh current directory, with or without .\qorzq.ini and
# qorZQUkr.dic there.
#
#   powershell -ExecutionPolicy Bypass -File run_kit.ps1 [-KitDir DIR]
param([string]$KitDir = $PSScriptRoot)

$ErrorActionPreference = 'Stop'
$KitDir = (Resolve-Path $KitDir).Path
$HostProgram = Join-Path $KitDir 'host.exe'

# "Кыййив=Kyiv" in Windows-1251: the word Київ as the built-in rules leave it.
$Dictionary = [byte[]](0xCA, 0xFB, 0xE9, 0xE9, 0xE8, 0xE2, 0x3D, 0x4B, 0x79, 0x69, 0x76, 0x0D, 0x0A)

$Scenarios = @(
    @{ Name = 'no profile, no dictionary'; Volume = 100; Mode = 'plain' },
    @{ Name = 'profile and dictionary'; Profile = "[Parameters]`r`nVolume=250`r`n"; Dictionary = $true;
       Volume = 250; Mode = 'dictionary' },
    @{ Name = 'volume 0'; Profile = "[Parameters]`r`nVolume=0`r`n"; Volume = 0; Mode = 'plain' },
    @{ Name = 'the sample profile'; Profile = "[Parameters]`r`nVolume=100"; Volume = 100; Mode = 'plain' },
    @{ Name = 'profile without the section'; Profile = "[Other]`r`nVolume=7`r`n"; Volume = 100; Mode = 'plain' },
    @{ Name = 'profile without the key'; Profile = "[Parameters]`r`nRate=7`r`n"; Volume = 100; Mode = 'plain' },
    @{ Name = 'names in other case'; Profile = "[parameters]`r`nVOLUME=42`r`n"; Dictionary = $true;
       Volume = 42; Mode = 'dictionary' },
    # The module looks in the current directory only, never in its own.
    @{ Name = 'files only beside the module'; Beside = $true; Profile = "[Parameters]`r`nVolume=250`r`n";
       Dictionary = $true; Volume = 100; Mode = 'plain' }
)

function New-WorkDirectory {
    $path = Join-Path ([IO.Path]::GetTempPath()) ('qorZQUkr-kit-' + [guid]::NewGuid())
    New-Item -ItemType Directory -Path $path | Out-Null
    return $path
}

function Write-Files($Directory, $Scenario) {
    if ($Scenario.Profile) {
        [IO.File]::WriteAllText((Join-Path $Directory 'qorzq.ini'), $Scenario.Profile, [Text.Encoding]::ASCII)
    }
    if ($Scenario.Dictionary) {
        [IO.File]::WriteAllBytes((Join-Path $Directory 'qorZQUkr.dic'), $Dictionary)
    }
}

# Runs a program with the given current directory; returns its exit code.
function Invoke-In($Directory, $Program, [string[]]$Arguments) {
    Push-Location $Directory
    $previous = [Environment]::CurrentDirectory
    [Environment]::CurrentDirectory = $Directory
    try {
        & $Program @Arguments | ForEach-Object { Write-Host "    $_" }
        return $LASTEXITCODE
    } finally {
        [Environment]::CurrentDirectory = $previous
        Pop-Location
    }
}

$failed = 0
foreach ($scenario in $Scenarios) {
    Write-Host "== $($scenario.Name)"
    $work = New-WorkDirectory
    $fileDirectory = if ($scenario.Beside) { $KitDir } else { $work }
    try {
        Write-Files $fileDirectory $scenario
        $code = Invoke-In $work $HostProgram @([string]$scenario.Volume, $scenario.Mode)
    } finally {
        if ($scenario.Beside) {
            Remove-Item -ErrorAction SilentlyContinue (Join-Path $KitDir 'qorzq.ini'), (Join-Path $KitDir 'qorZQUkr.dic')
        }
        Remove-Item -Recurse -Force $work
    }
    if ($code -ne 0) { Write-Host "   FAILED (exit code $code)"; $failed++ } else { Write-Host '   ok' }
}

# Without the engine library the loader must refuse the module.
Write-Host '== without qorold.dll the module does not load'
$bare = New-WorkDirectory
try {
    foreach ($file in 'host.exe', 'qorZQUkr.ewk', 'qorzq.dll') { Copy-Item (Join-Path $KitDir $file) $bare }
    $code = Invoke-In $bare (Join-Path $bare 'host.exe') @('100', 'plain')
} finally {
    Remove-Item -Recurse -Force $bare
}
if ($code -eq 3) { Write-Host '   ok (refused)' } else { Write-Host "   FAILED (exit code $code, expected 3)"; $failed++ }

if ($failed -ne 0) {
    Write-Host "$failed scenario(s) failed"
    exit 1
}
Write-Host 'all scenarios passed'
exit 0
