# fish completion for quorrix-cli: the command first, then files and folders; options anywhere
# until "--".

# Files and folders for the word being typed, as fish completes a path of its own: the word as
# typed, with its backslashes, quotes or "~". A name beginning with "-" only after "--": before it,
# quorrix-cli would take it for an option.
function __quorrix_cli_paths
    set -l ended
    contains -- -- (commandline -opc); and set ended 1
    # fish's own file completion, for a command that has none of its own (without a description).
    for path in (complete -C "__fish_command_without_completions "(commandline -ct) | string replace -r -- '\t.*' '')
        if not set -q ended[1]; and string match -q -- '-*' $path
            continue
        end
        printf '%s\n' $path
    end
end

set -l commands encrypt decrypt verify
complete -c quorrix-cli -f
complete -c quorrix-cli -n "not __fish_seen_subcommand_from $commands" -a encrypt -d 'Encrypt each file'
complete -c quorrix-cli -n "not __fish_seen_subcommand_from $commands" -a decrypt -d 'Decrypt each file'
complete -c quorrix-cli -n "not __fish_seen_subcommand_from $commands" -a verify -d 'Check each file, writing nothing'
complete -c quorrix-cli -n "__fish_seen_subcommand_from $commands" -a '(__quorrix_cli_paths)'
complete -c quorrix-cli -s q -l quiet -d 'Print failures only'
complete -c quorrix-cli -l names -d "When encrypting, also hide each file's name"
complete -c quorrix-cli -l strong -d 'Encrypt in the strong format (the default)'
complete -c quorrix-cli -l classic -d 'Encrypt in the classic format (stores the password in the file)'
complete -c quorrix-cli -l password-file -r -F -d 'Read the password from the first line of a file (- for stdin)'
complete -c quorrix-cli -l allow-costly-files -d 'Decrypt strong files of a costly key derivation'
complete -c quorrix-cli -l null -d 'End each result record with NUL'
complete -c quorrix-cli -l stdout -d 'With decrypt: write the plain content to stdout'
complete -c quorrix-cli -l require-strong-password -d 'Strong format: refuse a weak password'
complete -c quorrix-cli -s h -l help -d 'Print the help and exit'
complete -c quorrix-cli -l version -d 'Print the version and exit'
