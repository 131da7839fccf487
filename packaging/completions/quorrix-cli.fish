# fish completion for quorrix-cli: the command first, then files and folders; options anywhere.

complete -c quorrix-cli -f -n 'not __fish_seen_subcommand_from encrypt decrypt' -a encrypt -d 'Encrypt each file'
complete -c quorrix-cli -f -n 'not __fish_seen_subcommand_from encrypt decrypt' -a decrypt -d 'Decrypt each file'
complete -c quorrix-cli -F -n '__fish_seen_subcommand_from encrypt decrypt'
complete -c quorrix-cli -s q -l quiet -d 'Print failures only'
complete -c quorrix-cli -l names -d "When encrypting, also hide each file's name"
complete -c quorrix-cli -l strong -d 'Encrypt in the strong format'
complete -c quorrix-cli -l password-file -r -F -d 'Read the password from the first line of a file (- for stdin)'
complete -c quorrix-cli -l allow-costly-files -d 'Decrypt strong files of a costly key derivation'
complete -c quorrix-cli -l null -d 'End each result record with NUL'
complete -c quorrix-cli -s h -l help -d 'Print the help and exit'
complete -c quorrix-cli -l version -d 'Print the version and exit'
